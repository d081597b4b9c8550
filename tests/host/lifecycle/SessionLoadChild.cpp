// A host opening a session: it creates an instance and at once hands it the state the session
// kept (VST2 effSetChunk, VST3 IComponent::setState), while the user's preset folder may not
// have been listed yet. Run as a child process by SessionLoadTest; plain C++, nothing of JUCE.
//
//   plugin_session_load_child vst2|vst3 <module> read <xml-out>
//       writes the state of a new instance, as XML text
//   plugin_session_load_child vst2|vst3 <module> restore <state-in> <early-out> <late-out>
//                             <settle-ms> [<release-file> <held-file>]
//       restores the state in the file right after creating the instance and writes the state
//       read back at once ("early"). With a release file: waits until the held file shows that
//       the test's storage is holding the listing of the user's presets up (5 s at most), then
//       creates the release file, which lets it go on. Then reads the state back until its
//       "Preset_State" changes (and once more a moment later) or settle-ms pass, and writes that
//       ("late").
//
// A state is written as the XML text the plug-in's blob holds. Prints what it waited; exit 0
// when it did all that, 1 when a state could not be read or written, 2 when the module did not
// load or create; a signal is a crash.

#include "host/PlainModuleHost.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

std::string readBytes (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeBytes (const char* path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool> (out);
}

/** The XML text of a state as the plug-in writes it: "KVPB", a 16-bit version, the 32-bit length
    of the text (little-endian) and the text deflated. A VST3 state has a header before it and
    JUCE's own data after it. Empty when none is found or it does not inflate. */
std::string stateXml (const std::string& bytes)
{
    const auto at = bytes.find ("KVPB");
    if (at == std::string::npos || bytes.size() < at + 10)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data() + at);
    const uLongf announced = (uLongf) p[6] | ((uLongf) p[7] << 8) | ((uLongf) p[8] << 16) | ((uLongf) p[9] << 24);
    if (announced == 0 || announced > 16u * 1024 * 1024)
        return {};
    std::string text (announced, '\0');
    uLongf length = announced;
    // The header does not say how long the deflated stream is: all that follows is offered,
    // and the stream ends itself.
    uLong used = (uLong) (bytes.size() - at - 10);
    if (uncompress2 (reinterpret_cast<Bytef*> (text.data()), &length, p + 10, &used) != Z_OK || length != announced)
        return {};
    return text;
}

/** The "Preset_State" element's text, which names the current preset and its dirty flag. */
std::string presetState (const std::string& xml)
{
    const auto from = xml.find ("<Preset_State");
    if (from == std::string::npos)
        return {};
    const auto to = xml.find ("</Preset_State>", from);
    return xml.substr (from, to == std::string::npos ? std::string::npos : to - from);
}

//==============================================================================
struct Vst2Session
{
    plainmodule::Vst2Round round;

    bool create (const char* path) { return round.create (path); }
    void destroy() { round.destroy(); }

    void setState (std::string bytes)
    {
        round.effect->dispatcher (round.effect, effSetChunk, 0, (VstIntPtr) bytes.size(), bytes.data(), 0.0f);
    }

    std::string getState()
    {
        void* data = nullptr;
        const auto size = round.effect->dispatcher (round.effect, effGetChunk, 0, 0, &data, 0.0f);
        return size > 0 && data != nullptr ? std::string (static_cast<const char*> (data), (size_t) size) : std::string();
    }
};

/** Component and controller, connected, as a host sets them up before it restores a session:
    the component's state goes to both. */
struct Vst3Session : plainmodule::Vst3Connected
{
    void setState (std::string bytes)
    {
        plainmodule::BytesStream stream;
        stream.bytes = std::move (bytes);
        if (component->setState (&stream) != kResultOk)
            std::fprintf (stderr, "VST3: setState refused the state\n");
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    std::string getState()
    {
        plainmodule::BytesStream stream;
        return component->getState (&stream) == kResultOk ? stream.bytes : std::string();
    }
};

long long msSince (std::chrono::steady_clock::time_point t)
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t).count();
}

template <typename Session>
int run (Session& session, const char* module, int argc, char** argv)
{
    const std::string mode = argv[3];
    if (! session.create (module))
    {
        std::fprintf (stderr, "%s: the module did not load or create\n", argv[1]);
        return 2;
    }
    int result = 0;
    if (mode == "read" && argc >= 5)
    {
        const auto xml = stateXml (session.getState());
        result = ! xml.empty() && writeBytes (argv[4], xml) ? 0 : 1;
    }
    else if (mode == "restore" && argc >= 8)
    {
        session.setState (readBytes (argv[4]));
        const auto early = stateXml (session.getState());
        if (early.empty() || ! writeBytes (argv[5], early))
            result = 1;

        if (argc >= 10)
        {
            // The early read was made while the listing was stuck; it goes on from here.
            const auto asked = std::chrono::steady_clock::now();
            while (access (argv[9], F_OK) != 0 && msSince (asked) < 5000)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            std::printf ("listing_held %d\n", access (argv[9], F_OK) == 0 ? 1 : 0);
            close (open (argv[8], O_WRONLY | O_CREAT, 0644));
        }

        // The listing's result reaches the instance on the plug-in's own message thread. A state
        // that names the right preset from the start shows no change, so the wait is bounded
        // rather than ended by one.
        const auto released = std::chrono::steady_clock::now();
        const auto settleMs = std::atoll (argv[7]);
        auto late = early;
        while (msSince (released) < settleMs && presetState (late) == presetState (early))
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            late = stateXml (session.getState());
        }
        const bool changed = presetState (late) != presetState (early);
        std::printf ("late_after_ms %lld changed %d\n", msSince (released), changed ? 1 : 0);
        // A change may come in more than one message: the state a moment later is the one kept.
        if (changed)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            late = stateXml (session.getState());
        }
        if (late.empty() || ! writeBytes (argv[6], late))
            result = 1;
    }
    else
    {
        std::fprintf (stderr, "unknown mode or missing arguments\n");
        result = 64;
    }
    session.destroy();
    return result;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s vst2|vst3 <module> read <xml-out> | restore <state> <early> <late> <settle-ms> [<release> <held>]\n",
                      argv[0]);
        return 64;
    }
    if (std::strcmp (argv[1], "vst3") == 0)
    {
        Vst3Session session;
        return run (session, argv[2], argc, argv);
    }
    Vst2Session session;
    return run (session, argv[2], argc, argv);
}
