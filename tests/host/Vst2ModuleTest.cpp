// Opens the built VST2 plug-in the way a plain VST2 host does: dlopen, VSTPluginMain,
// then only the dispatcher and the process callbacks of the returned effect.

#include <gtest/gtest.h>

#include "PlainVst2Host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr VstInt32 fourCC (const char (&c)[5])
{
    return (VstInt32) (((unsigned) (unsigned char) c[0] << 24) | ((unsigned) (unsigned char) c[1] << 16)
                       | ((unsigned) (unsigned char) c[2] << 8) | (unsigned) (unsigned char) c[3]);
}

using plainvst2::Effect;
using plainvst2::library;

/** A speaker arrangement with room for the channels it names. */
struct Arrangement
{
    explicit Arrangement (int type, int channels)
        : storage (sizeof (VstSpeakerArrangement) + 8 * sizeof (VstSpeakerProperties))
    {
        auto* a = get();
        a->type = type;
        a->numChannels = channels;
        for (int i = 0; i < channels && i < 8; ++i)
            a->speakers[i].type = channels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);
    }
    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*> (storage.data()); }

    std::vector<std::max_align_t> storage;
};

struct Vst2Module : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE (library().handle, nullptr) << dlerror();
        ASSERT_NE (library().main, nullptr) << "no VSTPluginMain export";
        ASSERT_NE (effect.fx, nullptr);
    }

    Effect effect;
};
} // namespace

TEST_F (Vst2Module, AnnouncesItselfAsTheProductsEffect)
{
    auto* fx = effect.fx;
    EXPECT_EQ (fx->magic, kEffectMagic);
    EXPECT_EQ (fx->uniqueID, fourCC ("Kvgs"));
    EXPECT_EQ (fx->version, 0x10000);
    EXPECT_EQ (fx->numPrograms, 1);
    EXPECT_TRUE (fx->flags & effFlagsCanReplacing);
    EXPECT_TRUE (fx->flags & effFlagsProgramChunks) << "state must travel in program chunks";
    EXPECT_FALSE (fx->flags & effFlagsIsSynth);
    EXPECT_NE (fx->processReplacing, nullptr);

    EXPECT_EQ (effect.call (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (effect.call (effGetVstVersion), 2400);
    EXPECT_EQ (effect.text (effGetEffectName), "Korvane-Grindstone");
    EXPECT_EQ (effect.text (effGetProductString), "Korvane-Grindstone");
    EXPECT_EQ (effect.text (effGetVendorString), "Korvane");
    // JUCE hands 1.0.0 to VST2 hosts as its hex version code (major 1 keeps the hex form).
    EXPECT_EQ (effect.call (effGetVendorVersion), 0x10000);
}

TEST_F (Vst2Module, AdvertisesOneOrTwoChannelsNotTheWildcardCount)
{
    // A layout check that accepts everything makes the wrapper offer 64 channels, and
    // hosts then feed it nothing; a mono-or-stereo effect must show two.
    EXPECT_EQ (effect.fx->numInputs, 2);
    EXPECT_EQ (effect.fx->numOutputs, 2);
}

TEST_F (Vst2Module, AnswersTheHostsCapabilityQueries)
{
    struct Case
    {
        const char* query;
        VstIntPtr answer;
    };
    const Case cases[] = {
        { "bypass", 1 },
        { "receiveVstTimeInfo", 1 },
        { "supportsViewDpiScaling", 1 },
        { "receiveVstEvents", -1 },
        { "receiveVstMidiEvent", -1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (effect.canDo (c.query), c.answer) << c.query;
}

TEST_F (Vst2Module, NamesShowsAndReadsTheCommonParameters)
{
    ASSERT_EQ (effect.fx->numParams, 10 + 14) << "ten common parameters and the product's fourteen forwarding slots";
    struct Row
    {
        int index;
        const char* name;
        const char* defaultText;
    };
    const Row rows[] = {
        { 0, "Bypass", "Off" },
        { 1, "Mode", "Mono" },
        { 2, "In Gain", "0 dB" },
        { 3, "Out Gain", "0 dB" },
        { 5, "Oversampling Factor", "Off" },
    };
    // VST2 names and texts may be cut short by the host's buffers; compare what fits.
    auto startsLike = [] (const std::string& shown, const std::string& full) { return ! shown.empty() && full.rfind (shown, 0) == 0; };
    for (const auto& r : rows)
    {
        EXPECT_TRUE (startsLike (effect.paramText (effGetParamName, r.index), r.name)) << effect.paramText (effGetParamName, r.index);
        EXPECT_TRUE (startsLike (effect.paramText (effGetParamDisplay, r.index), r.defaultText)) << effect.paramText (effGetParamDisplay, r.index);
    }

    // A host typing a value: "-6" into the input level is the fader position of -6 dB.
    char text[] = "-6";
    EXPECT_NE (effect.call (effString2Parameter, 2, 0, text), 0);
    EXPECT_NEAR (effect.fx->getParameter (effect.fx, 2), 0.5488116f, 1.0e-5f);
    EXPECT_TRUE (startsLike (effect.paramText (effGetParamDisplay, 2), "-6.0 dB")) << effect.paramText (effGetParamDisplay, 2);
}

TEST_F (Vst2Module, AcceptsOnlyMatchingMonoOrStereoArrangements)
{
    struct Case
    {
        int inType, inChannels, outType, outChannels;
        bool accepted;
    };
    const Case cases[] = {
        { kSpeakerArrMono, 1, kSpeakerArrMono, 1, true },
        { kSpeakerArrStereo, 2, kSpeakerArrStereo, 2, true },
        { kSpeakerArrMono, 1, kSpeakerArrStereo, 2, false },
        { kSpeakerArrStereo, 2, kSpeakerArrMono, 1, false },
    };
    for (const auto& c : cases)
    {
        Arrangement in (c.inType, c.inChannels), out (c.outType, c.outChannels);
        EXPECT_EQ (effect.call (effSetSpeakerArrangement, 0, (VstIntPtr) in.get(), out.get()) != 0, c.accepted)
            << c.inChannels << " in, " << c.outChannels << " out";
    }
}

TEST_F (Vst2Module, ProcessesStereoAndMonoBlocksThroughTheDryPathAndOutputGain)
{
    // The host's list starts with bypass, input mode, input and output level and dry/wet.
    // With the mix fully dry, the input taken as stereo and the output fader at -6 dB, the
    // plug-in must hand back the input 9 dB down, whatever the pedal board does: the default
    // graph's "Rampage" is on, and its -3 dB offset adds to the output fader once the output
    // gain's 0.1 s ramp has run.
    constexpr int inputMode = 1, outGain = 3, dryWet = 4;
    ASSERT_GT (effect.fx->numParams, dryWet);
    EXPECT_EQ (effect.paramText (effGetParamName, outGain), "Out Gain");
    EXPECT_EQ (effect.paramText (effGetParamName, dryWet).rfind ("Dry/Wet", 0), 0u);
    effect.fx->setParameter (effect.fx, inputMode, 0.0f); // "Stereo"
    effect.fx->setParameter (effect.fx, dryWet, 0.0f);
    effect.fx->setParameter (effect.fx, outGain, std::exp (-0.6f)); // fader position of -6 dB
    const float gain = std::pow (10.0f, -9.0f / 20.0f);

    constexpr int block = 512;
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        const int type = channels == 2 ? kSpeakerArrStereo : kSpeakerArrMono;
        Arrangement in (type, channels), out (type, channels);
        ASSERT_NE (effect.call (effSetSpeakerArrangement, 0, (VstIntPtr) in.get(), out.get()), 0);

        effect.start (48000.0, block);
        // The host always passes as many buffers as the effect announced.
        std::vector<std::vector<float>> input (2, std::vector<float> (block)), output (2, std::vector<float> (block, 7.0f));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                input[(size_t) ch][(size_t) i] = 0.25f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f + (float) ch);
        float* ins[2] = { input[0].data(), input[1].data() };
        float* outs[2] = { output[0].data(), output[1].data() };
        for (int done = 0; done <= 6000; done += block)
            effect.fx->processReplacing (effect.fx, ins, outs, block);
        effect.stop();

        EXPECT_EQ (effect.fx->initialDelay, 0);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR (output[(size_t) ch][(size_t) i], gain * input[(size_t) ch][(size_t) i], 1.0e-4f) << "channel " << ch << " sample " << i;
    }
}

TEST_F (Vst2Module, ProgramChunkRoundTripsIntoAFreshInstance)
{
    for (int i = 0; i < effect.fx->numParams; ++i)
        effect.fx->setParameter (effect.fx, i, i % 2 == 0 ? 0.25f : 0.75f);
    const auto saved = effect.chunk();

    // Switches and choices keep only their steps, so the reference is another fresh
    // effect loaded from the same chunk.
    Effect reference;
    ASSERT_NE (reference.fx, nullptr);
    if (! saved.empty())
        reference.call (effSetChunk, 0, (VstIntPtr) saved.size(), const_cast<char*> (saved.data()));

    Effect other;
    ASSERT_NE (other.fx, nullptr);
    if (! saved.empty())
        other.call (effSetChunk, 0, (VstIntPtr) saved.size(), const_cast<char*> (saved.data()));

    EXPECT_EQ (other.chunk(), saved);
    ASSERT_EQ (other.fx->numParams, effect.fx->numParams);
    for (int i = 0; i < effect.fx->numParams; ++i)
        EXPECT_FLOAT_EQ (other.fx->getParameter (other.fx, i), reference.fx->getParameter (reference.fx, i)) << "parameter " << i;

    // The continuous settings (input and output level, dry/wet) come back exactly as set.
    ASSERT_GT (effect.fx->numParams, 4);
    for (const int i : { 2, 3, 4 })
        EXPECT_FLOAT_EQ (other.fx->getParameter (other.fx, i), i % 2 == 0 ? 0.25f : 0.75f) << "parameter " << i;
}

// Every parameter shows the host its value in its unit or by its choice's name or number
// (never the bare 0..1 value a host falls back to), and the shown text typed back into the
// host (effString2Parameter) gives a value that shows the same text.
TEST_F (Vst2Module, EveryParameterShowsAValueTextThatReadsBack)
{
    for (int i = 0; i < effect.fx->numParams; ++i)
    {
        const auto name = effect.paramText (effGetParamName, i);
        for (int k = 0; k <= 8; ++k)
        {
            const auto v = (float) k / 8.0f;
            effect.fx->setParameter (effect.fx, i, v);
            const auto shown = effect.paramText (effGetParamDisplay, i);
            const auto held = effect.fx->getParameter (effect.fx, i);
            std::string trimmed (shown);
            trimmed.erase (0, trimmed.find_first_not_of (' '));
            trimmed.erase (trimmed.find_last_not_of (' ') + 1);
            const bool bare = trimmed.empty()
                              || (trimmed.find_first_not_of ("-+.0123456789") == std::string::npos
                                  && std::abs (std::strtof (trimmed.c_str(), nullptr) - held) < 0.0015f);
            EXPECT_FALSE (bare) << name << " at " << held << " shows \"" << shown << "\"";

            std::vector<char> typed (shown.begin(), shown.end());
            typed.push_back (0);
            effect.fx->setParameter (effect.fx, i, k < 4 ? 1.0f : 0.0f); // elsewhere first
            effect.call (effString2Parameter, i, 0, typed.data());
            EXPECT_EQ (effect.paramText (effGetParamDisplay, i), shown) << name << ": \"" << shown << "\" typed back";
        }
    }
}
