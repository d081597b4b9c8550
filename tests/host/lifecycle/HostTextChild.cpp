// A host whose text the plug-in did not write itself: bytes that are not UTF-8 through the VST2
// dispatcher, UTF-16 with stray surrogates through VST3's edit controller. Each text is handed
// over in a heap block of exactly its size, so that a read past its end is caught under
// AddressSanitizer. Run as a child process by HostTextTest; plain C++, nothing of JUCE.
//
//   plugin_host_text_child vst2|vst3 <module>
//
// Every parameter is given each text of the shared table (support/ForeignText.h), alone and
// after a number, starting from a known value. The text must give what its readable form gives
// (VST2: its Latin-1 reading, handed over as UTF-8); a continuous parameter must keep its value
// when the text does not start with a number, and read the number when it does. VST3 adds texts
// with surrogates that pair with nothing. VST2 also sets the program name to each text and asks
// whether the plug-in "can do" it. Every name and value text the host reads back must be
// well-formed (UTF-8 for VST2, UTF-16 for VST3).
//
// Prints "FAIL <what>" for each check that failed and a summary; exit 0 when none failed, 1 when
// one did, 2 when the module did not load or create; a signal is a crash.

#include "host/PlainModuleHost.h"
#include "support/ForeignText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

int failures = 0;

template <typename... Args>
void fail (const char* format, Args... args)
{
    ++failures;
    std::printf ("FAIL ");
    std::printf (format, args...);
    std::printf ("\n");
    std::fflush (stdout);
}

/** `s` with every byte outside printable ASCII as \xNN, for messages. */
std::string shown (const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
    {
        char hex[8];
        std::snprintf (hex, sizeof (hex), "\\x%02X", c);
        out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string (1, (char) c) : std::string (hex);
    }
    return out;
}

std::string shown (const std::u16string& s)
{
    std::string out;
    for (auto u : s)
    {
        char hex[12];
        std::snprintf (hex, sizeof (hex), "\\u%04X", (unsigned) u);
        out += u >= 0x20 && u < 0x7f && u != '\\' ? std::string (1, (char) u) : std::string (hex);
    }
    return out;
}

/** Well-formed UTF-8: no stray byte, no overlong form, no surrogate, nothing past U+10FFFF. */
bool isWellFormed (const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto c = (unsigned char) s[i];
        const int length = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (length == 0 || i + (size_t) length > s.size())
            return false;
        for (int k = 1; k < length; ++k)
            if (((unsigned char) s[i + (size_t) k] & 0xc0) != 0x80)
                return false;
        const auto second = (unsigned char) (length > 1 ? s[i + 1] : 0);
        if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second > 0x9f) || (c == 0xf0 && second < 0x90) || (c == 0xf4 && second > 0x8f))
            return false;
        i += (size_t) length;
    }
    return true;
}

/** Well-formed UTF-16: every surrogate in a pair. */
bool isWellFormed (const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] >= 0xdc00 && s[i] <= 0xdfff)
            return false;
        if (s[i] >= 0xd800 && s[i] <= 0xdbff)
        {
            if (i + 1 >= s.size() || s[i + 1] < 0xdc00 || s[i + 1] > 0xdfff)
                return false;
            ++i;
        }
    }
    return true;
}

/** Well-formed UTF-8 as UTF-16. */
std::u16string toUtf16 (const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();)
    {
        const auto c = (unsigned char) s[i];
        const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        char32_t code = length == 1 ? c : (char32_t) (c & (0x7f >> length));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | ((unsigned char) s[i + (size_t) k] & 0x3f);
        i += (size_t) length;
        if (code >= 0x10000)
        {
            out += (char16_t) (0xd800 + ((code - 0x10000) >> 10));
            out += (char16_t) (0xdc00 + ((code - 0x10000) & 0x3ff));
        }
        else
        {
            out += (char16_t) code;
        }
    }
    return out;
}

/** Whether a text, as read, starts with a number (a digit after blanks and a sign). */
template <typename String>
bool startsWithNumber (const String& s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

/** A copy of `text` with its terminating zero in a heap block of exactly that size. */
template <typename Char>
struct ExactText
{
    explicit ExactText (const std::basic_string<Char>& text) : data (static_cast<Char*> (std::malloc ((text.size() + 1) * sizeof (Char))))
    {
        std::memcpy (data, text.c_str(), (text.size() + 1) * sizeof (Char));
    }
    ~ExactText() { std::free (data); }
    ExactText (const ExactText&) = delete;
    ExactText& operator= (const ExactText&) = delete;

    Char* data;
};

constexpr float startValue = 0.37f;
const std::string numberFirst = "12.5 ";

//==============================================================================
VstIntPtr vst2HostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Vst2Host
{
    void* module = nullptr;
    AEffect* fx = nullptr;

    bool create (const char* path)
    {
        module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        const auto main = module != nullptr ? reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain")) : nullptr;
        if (main == nullptr || (fx = main (vst2HostCallback)) == nullptr)
            return false;
        call (effOpen);
        return true;
    }

    ~Vst2Host()
    {
        if (fx != nullptr)
            call (effClose);
        if (module != nullptr)
            dlclose (module);
    }

    VstIntPtr call (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return fx->dispatcher (fx, opcode, index, value, ptr, opt);
    }

    /** A text the plug-in writes into the host's buffer (VST2 buffers are small and fixed). */
    std::string text (VstInt32 opcode, VstInt32 index = 0)
    {
        char buffer[256] = {};
        call (opcode, index, 0, buffer);
        buffer[sizeof (buffer) - 1] = 0;
        return buffer;
    }

    float valueAfter (int index, const std::string& text)
    {
        fx->setParameter (fx, index, startValue);
        ExactText<char> exact (text);
        call (effString2Parameter, index, 0, exact.data);
        return fx->getParameter (fx, index);
    }

    void checkText (const char* what, int index, const std::string& text)
    {
        if (! isWellFormed (text))
            fail ("VST2 %s %d is not UTF-8: \"%s\"", what, index, shown (text).c_str());
    }

    void params()
    {
        for (int i = 0; i < fx->numParams; ++i)
        {
            const auto name = text (effGetParamName, i);
            checkText ("parameter name", i, name);
            // A continuous parameter holds the value as given and shows a nearby one apart; a
            // discrete one takes its step, or shows both as the same step.
            fx->setParameter (fx, i, startValue + 0.01f);
            const auto nearby = text (effGetParamDisplay, i);
            fx->setParameter (fx, i, startValue);
            const auto start = fx->getParameter (fx, i);
            const bool continuous = std::abs (start - startValue) < 1e-6f && text (effGetParamDisplay, i) != nearby;
            const auto numberValue = valueAfter (i, numberFirst);

            for (const auto& row : foreignText::rows())
                for (const auto& prefix : { std::string(), numberFirst })
                {
                    const auto bytes = prefix + row.bytes;
                    const auto wrong = [&]() -> std::string
                    {
                        const auto given = valueAfter (i, bytes);
                        const auto readable = valueAfter (i, prefix + row.readable);
                        char why[160] = {};
                        if (given != readable)
                            std::snprintf (why, sizeof (why), "read as %g, its Latin-1 reading as %g", (double) given, (double) readable);
                        else if (continuous && ! startsWithNumber (prefix + row.readable) && given != start)
                            std::snprintf (why, sizeof (why), "no number, taken: %g, was %g", (double) given, (double) start);
                        else if (continuous && ! prefix.empty() && given != numberValue)
                            std::snprintf (why, sizeof (why), "read as %g, \"%s\" as %g", (double) given, numberFirst.c_str(), (double) numberValue);
                        return why;
                    };
                    // A slot that forwards to a block applies a write on JUCE's message thread; a
                    // read from this thread can meet the slot taking back an older write for a
                    // moment (it holds the latest a poll later). A fault in the reading of the text
                    // stays when the check is made again; that moment does not.
                    auto why = wrong();
                    for (int again = 0; again < 2 && ! why.empty(); ++again)
                        why = wrong();
                    if (! why.empty())
                        fail ("VST2 %s (%d) \"%s\": %s", name.c_str(), i, shown (bytes).c_str(), why.c_str());
                    checkText ("parameter text", i, text (effGetParamDisplay, i));
                }
        }

        for (const auto& row : foreignText::rows())
        {
            ExactText<char> name (row.bytes);
            call (effSetProgramName, 0, 0, name.data);
            checkText ("program name", 0, text (effGetProgramName));
            ExactText<char> what (row.bytes);
            if (const auto answer = call (effCanDo, 0, 0, what.data); answer != 0)
                fail ("VST2 can do \"%s\": %ld", shown (row.bytes).c_str(), (long) answer);
        }
        const auto programs = programNames();
        for (size_t i = 0; i < programs.size(); ++i)
            checkText ("program name", (int) i, programs[i]);
        for (auto opcode : { effGetEffectName, effGetVendorString, effGetProductString })
            checkText ("name", opcode, text (opcode));
        std::printf ("VST2: %d parameters, %zu texts each\n", fx->numParams, foreignText::rows().size() * 2);
    }

    std::vector<std::string> programNames()
    {
        std::vector<std::string> names;
        for (int i = 0;; ++i)
        {
            char buffer[256] = {};
            if (call (effGetProgramNameIndexed, i, 0, buffer) == 0)
                break;
            names.push_back (buffer);
        }
        return names;
    }
};

//==============================================================================
struct Vst3Host : plainmodule::Vst3Connected
{
    static std::u16string fromString128 (const String128 s)
    {
        size_t n = 0;
        while (n < 128 && s[n] != 0)
            ++n;
        return { s, n };
    }

    void checkText (const char* what, ParamID id, const String128 text)
    {
        const auto s = fromString128 (text);
        if (s.size() == 128 || ! isWellFormed (s))
            fail ("VST3 %s %u is not UTF-16: \"%s\"", what, (unsigned) id, shown (s).c_str());
    }

    ParamValue valueFor (ParamID id, const std::u16string& text)
    {
        controller->setParamNormalized (id, startValue);
        ExactText<char16_t> exact (text);
        ParamValue value = -1.0;
        if (controller->getParamValueByString (id, exact.data, value) != kResultOk)
            fail ("VST3 parameter %u gave no value for \"%s\"", (unsigned) id, shown (text).c_str());
        return value;
    }

    /** Texts a host may pass that are not well-formed UTF-16, and one that is. */
    static std::vector<std::pair<const char*, std::u16string>> strayRows()
    {
        return {
            { "lone_high_at_end", u"Gain \xD800" },
            { "lone_high_before_text", u"\xD83C" u"5 dB" },
            { "lone_low", u"\xDC00 mid" },
            { "reversed_pair", u"\xDF38\xD83C" },
            { "high_then_private_use", u"\xD800\xE000 x" },
            { "low_then_low", u"\xDC00\xDC00" },
            { "pair_control", u"\xD83C\xDFB8 tone" },
        };
    }

    void params()
    {
        auto rows = strayRows();
        for (const auto& row : foreignText::rows())
            rows.emplace_back (row.name, toUtf16 (row.readable));
        const auto prefix16 = toUtf16 (numberFirst);

        const auto count = controller->getParameterCount();
        for (std::int32_t i = 0; i < count; ++i)
        {
            ParameterInfo info {};
            if (controller->getParameterInfo (i, info) != kResultOk)
            {
                fail ("VST3 no information for parameter %d", (int) i);
                continue;
            }
            for (const auto* s : { info.title, info.shortTitle, info.units })
                checkText ("parameter name", info.id, s);
            const auto title = shown (fromString128 (info.title));
            // As for VST2: a slot that forwards to a switch or a choice says it has no steps.
            String128 atStart {}, nearby {};
            controller->getParamStringByValue (info.id, startValue, atStart);
            controller->getParamStringByValue (info.id, startValue + 0.01, nearby);
            const bool continuous = info.stepCount == 0 && fromString128 (atStart) != fromString128 (nearby);
            const auto numberValue = valueFor (info.id, prefix16);

            for (const auto& [rowName, units] : rows)
                for (const auto& prefix : { std::u16string(), prefix16 })
                {
                    const auto text = prefix + units;
                    ParamValue value = 0.0;
                    const auto wrong = [&]() -> std::string
                    {
                        controller->setParamNormalized (info.id, startValue);
                        const auto start = controller->getParamNormalized (info.id);
                        value = valueFor (info.id, text);
                        char why[160] = {};
                        if (continuous && ! startsWithNumber (text) && std::abs (value - start) > 1e-6)
                            std::snprintf (why, sizeof (why), "no number, taken: %g, was %g", value, start);
                        else if (! prefix.empty() && std::abs (value - numberValue) > 1e-6)
                            std::snprintf (why, sizeof (why), "read as %g, \"%s\" as %g", value, numberFirst.c_str(), numberValue);
                        return why;
                    };
                    // Made again as for VST2: a slot may take back an older write for a moment.
                    auto why = wrong();
                    for (int again = 0; again < 2 && ! why.empty(); ++again)
                        why = wrong();
                    if (! why.empty())
                        fail ("VST3 %s (%u) \"%s\": %s", title.c_str(), (unsigned) info.id, shown (text).c_str(), why.c_str());
                    String128 shownValue {};
                    controller->getParamStringByValue (info.id, value, shownValue);
                    checkText ("parameter text", info.id, shownValue);
                }
        }
        for (const auto& name : programNames())
            if (! isWellFormed (name))
                fail ("VST3 program name is not UTF-16: \"%s\"", shown (name).c_str());
        std::printf ("VST3: %d parameters, %zu texts each\n", (int) count, rows.size() * 2);
    }

    std::vector<std::u16string> programNames()
    {
        std::vector<std::u16string> names;
        IUnitInfo* units = nullptr;
        controller->queryInterface (plainmodule::unitInfoIid.bytes, reinterpret_cast<void**> (&units));
        if (units == nullptr)
            return names;
        ProgramListInfo list {};
        if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == kResultOk)
            for (std::int32_t i = 0; i < list.programCount; ++i)
            {
                String128 name {};
                if (units->getProgramName (list.id, i, name) == kResultOk)
                    names.push_back (fromString128 (name));
            }
        units->release();
        return names;
    }
};

} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s vst2|vst3 <module>\n", argv[0]);
        return 64;
    }
    if (std::strcmp (argv[1], "vst3") == 0)
    {
        Vst3Host host;
        if (! host.create (argv[2]))
        {
            std::fprintf (stderr, "VST3: the module did not load or create\n");
            return 2;
        }
        host.params();
    }
    else
    {
        Vst2Host host;
        if (! host.create (argv[2]))
        {
            std::fprintf (stderr, "VST2: the module did not load or create\n");
            return 2;
        }
        host.params();
    }
    std::printf ("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
