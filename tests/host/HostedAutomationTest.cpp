// The built VST3 plug-in hosted through JUCE and the VST2 through a plain VST2 host, every host
// parameter automated from the audio thread while it renders: the plug-in's code must not
// allocate on the audio thread, and values a host writes outside 0..1 read back clamped. This executable
// replaces malloc and its kin (which operator new uses too), so every allocation of the host,
// of JUCE's wrappers and of the plug-in is seen; the calls made on the audio thread while the
// counter is on are counted, each with its callers for the report.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "PlainVst2Host.h"
#include "support/HostedPlugin.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
thread_local bool counting = false;
thread_local bool inHook = false;
std::atomic<int> counted { 0 };

constexpr int traceDepth = 24;

void noteAllocation() noexcept;
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

namespace
{
// backtrace() loads its unwinder on first use, which allocates: not inside a counted block.
const int unwinderLoaded = [] {
    void* frames[2];
    return backtrace (frames, 2);
}();
} // namespace

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Every allocation made on the audio thread while counting, with its callers, up to a cap
// far above what a run makes when it fails.
constexpr int maxRecorded = 4096;
void* recorded[maxRecorded][traceDepth];
int recordedLengths[maxRecorded];

void noteAllocation() noexcept
{
    if (! counting || inHook)
        return;
    inHook = true;
    const auto slot = counted.fetch_add (1);
    if (slot < maxRecorded)
        recordedLengths[slot] = backtrace (recorded[slot], traceDepth);
    inHook = false;
}
} // namespace

/** What the test does to a hosted plug-in: through JUCE's VST3 hosting, or through a plain VST2
    host (JUCE 7.0.5's VST2 hosting, built against fst's headers, writes past a speaker
    arrangement before the plug-in runs). */
struct PluginUnderTest
{
    virtual ~PluginUnderTest() = default;
    virtual int numParameters() const = 0;
    virtual void setParameter (int index, float value) = 0;
    virtual float getParameter (int index) const = 0;
    virtual std::string parameterName (int index) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    /** The host's message thread gets a moment. */
    virtual void idle (int ms) = 0;
    /** The binary the plug-in's code runs from. */
    virtual std::string moduleFileName() const = 0;
};

namespace
{
struct JuceHostedVst3 : PluginUnderTest
{
    JuceHostedVst3()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::String error;
        plugin = createBuiltPlugin (formats, "VST3", KG_VST3_MODULE_FILE, rate, blockSize, error);
        if (plugin == nullptr)
            return;
        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
        params = plugin->getParameters();
    }
    ~JuceHostedVst3() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    int numParameters() const override { return params.size(); }
    void setParameter (int index, float value) override { params.getUnchecked (index)->setValue (value); }
    float getParameter (int index) const override { return params.getUnchecked (index)->getValue(); }
    std::string parameterName (int index) override { return params.getUnchecked (index)->getName (64).toStdString(); }
    void process (juce::AudioBuffer<float>& buffer) override { plugin->processBlock (buffer, midi); }
    void idle (int ms) override { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
    std::string moduleFileName() const override { return juce::File (KG_VST3_MODULE_FILE).getFileName().toStdString(); }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> params;
    juce::MidiBuffer midi;
};

struct PlainHostedVst2 : PluginUnderTest
{
    PlainHostedVst2()
    {
        if (effect.fx != nullptr)
            effect.start (rate, blockSize);
    }
    ~PlainHostedVst2() override
    {
        if (effect.fx != nullptr)
            effect.stop();
    }

    int numParameters() const override { return effect.fx != nullptr ? effect.fx->numParams : 0; }
    void setParameter (int index, float value) override { effect.fx->setParameter (effect.fx, index, value); }
    float getParameter (int index) const override { return effect.fx->getParameter (effect.fx, index); }
    std::string parameterName (int index) override { return effect.paramText (effGetParamName, index); }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        effect.fx->processReplacing (effect.fx, const_cast<float**> (buffer.getArrayOfWritePointers()),
                                     const_cast<float**> (output.getArrayOfWritePointers()), buffer.getNumSamples());
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, output, c, 0, buffer.getNumSamples());
    }
    // The plug-in runs its own message thread: a host only lets time pass and calls idle.
    void idle (int ms) override
    {
        effect.call (effEditIdle);
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }
    std::string moduleFileName() const override { return juce::File (KG_VST2_PLUGIN_FILE).getFileName().toStdString(); }

    plainvst2::Effect effect;
    juce::AudioBuffer<float> output { 2, blockSize };
};

struct Format
{
    const char* name;
    std::function<std::unique_ptr<PluginUnderTest>()> make;
    /** Allocations JUCE 7.0.5's plug-in wrapper makes on every block, outside the plug-in's own
        code: its VST3 wrapper copies each input bus's channel map (a std::vector) while it sets
        up the block's buffer (ClientBufferMapperData::getMappedBuffer). One input bus. */
    int wrapperAllocationsPerBlock;
    /** The wrapper function those allocations come from, as addr2line names it. */
    const char* wrapperFunction;
};

std::vector<Format> formats()
{
    return {
        { "VST3", [] { return std::make_unique<JuceHostedVst3>(); }, 1, "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)" },
        { "VST2", [] { return std::make_unique<PlainHostedVst2>(); }, 0, "" },
    };
}

/** Function names of code addresses in a module, by addr2line (argv, no shell). */
std::vector<std::string> functionsAt (const std::string& modulePath, const std::vector<size_t>& offsets)
{
    juce::StringArray args { "addr2line", "-f", "-C", "-e", juce::String (modulePath) };
    for (auto offset : offsets)
        args.add ("0x" + juce::String::toHexString ((juce::int64) offset));
    juce::ChildProcess child;
    if (! child.start (args))
        return {};
    const auto lines = juce::StringArray::fromLines (child.readAllProcessOutput());
    std::vector<std::string> names;
    for (int i = 0; i + 1 < lines.size(); i += 2)
        names.push_back (lines[i].toStdString());
    return names;
}

struct HostedAutomation : ::testing::TestWithParam<Format>
{
};
} // namespace

// Every parameter moves on every block from the audio thread, as a host's automation does. No
// allocation on that thread may come from the plug-in's own code; JUCE's wrapper's own are
// named per format above and must not grow.
TEST_P (HostedAutomation, AutomatingEveryParameterFromTheAudioThreadAllocatesNothingInThePlugIn)
{
    auto plugin = GetParam().make();
    ASSERT_EQ (plugin->numParameters(), 24);

    std::atomic<bool> done { false };
    std::atomic<int> allocations { 0 };
    constexpr int blocks = 400;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        double phase = 0.0;
        auto renderBlock = [&] (int block) {
            for (int i = 0; i < plugin->numParameters(); ++i)
                // Over its whole range and back.
                plugin->setParameter (i, 0.5f + 0.5f * std::sin (0.05f * (float) block + (float) i));
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (c, s, 0.2f * (float) std::sin (phase + 0.06 * s));
            phase += 0.06 * blockSize;
            plugin->process (buffer);
        };

        // The first blocks of a thread may set up what it keeps (a queue's per-thread slot).
        for (int b = 0; b < 16; ++b)
            renderBlock (b);

        counted = 0;
        for (int b = 0; b < blocks; ++b)
        {
            counting = true;
            renderBlock (b);
            counting = false;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        allocations = counted.exchange (0);
        done = true;
    });

    // The host's message thread runs meanwhile, as in a host, taking what the audio thread hands it.
    while (! done)
        plugin->idle (5);
    audio.join();

    // Sort each allocation by its nearest caller in the plug-in's binary: none (the host's
    // own), JUCE's wrapper, or the plug-in's code.
    const auto module = plugin->moduleFileName();
    std::string modulePath;
    std::vector<size_t> callerOffsets;
    int hostOwn = 0;
    const int n = std::min (allocations.load(), maxRecorded);
    for (int a = 0; a < n; ++a)
    {
        bool found = false;
        for (int f = 1; f < recordedLengths[a] && ! found; ++f)
        {
            Dl_info info {};
            if (dladdr (recorded[a][f], &info) != 0 && info.dli_fname != nullptr
                && juce::File (info.dli_fname).getFileName().toStdString() == module)
            {
                modulePath = info.dli_fname;
                // A return address: the call is the byte before it.
                callerOffsets.push_back ((size_t) (static_cast<char*> (recorded[a][f]) - static_cast<char*> (info.dli_fbase)) - 1);
                found = true;
            }
        }
        if (! found)
            ++hostOwn;
    }
    std::map<std::string, int> byFunction;
    if (! callerOffsets.empty())
    {
        const auto names = functionsAt (modulePath, callerOffsets);
        ASSERT_EQ (names.size(), callerOffsets.size()) << "addr2line did not name every caller";
        for (const auto& name : names)
            ++byFunction[name];
    }
    int wrapper = 0, plugInCode = 0;
    std::string report;
    for (const auto& [name, count] : byFunction)
    {
        (name == GetParam().wrapperFunction ? wrapper : plugInCode) += count;
        report += "  " + std::to_string (count) + " from " + name + "\n";
    }

    EXPECT_LE (allocations.load(), maxRecorded);
    EXPECT_EQ (plugInCode, 0) << GetParam().name << ", allocations on the audio thread by their caller in the plug-in:\n" << report;
    EXPECT_EQ (hostOwn, 0) << GetParam().name << ": the test host allocated on the audio thread";
    EXPECT_LE (wrapper, blocks * GetParam().wrapperAllocationsPerBlock) << report;
    std::printf ("%s: %d allocations on the audio thread in %d blocks: %d by JUCE's wrapper, %d by the plug-in's code, %d by the host\n",
                 GetParam().name, allocations.load(), blocks, wrapper, plugInCode, hostOwn);
}

// A host writing inf, a huge negative or -1 reads back a value within 0..1 once the plug-in has
// had a block and its message thread a moment.
TEST_P (HostedAutomation, OutOfRangeHostValuesReadBackClamped)
{
    auto plugin = GetParam().make();
    ASSERT_EQ (plugin->numParameters(), 24);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (const float written : { std::numeric_limits<float>::infinity(), -1.0e30f, -1.0f, 2.0f })
    {
        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->setParameter (i, written);
        for (int round = 0; round < 2; ++round)
        {
            buffer.clear();
            plugin->process (buffer);
            plugin->idle (100);
        }
        for (int i = 0; i < plugin->numParameters(); ++i)
        {
            const auto v = plugin->getParameter (i);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << GetParam().name << " " << plugin->parameterName (i) << " wrote " << written
                                                 << ", reads " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, HostedAutomation, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });
