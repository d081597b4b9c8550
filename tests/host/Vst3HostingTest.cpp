// Loads the built VST3 module through JUCE's own plug-in hosting, as a JUCE-based host
// would: scan the bundle, create an instance from the description, then talk to it only
// through juce::AudioPluginInstance.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>

namespace
{
juce::File vst3Bundle()
{
    // <bundle>.vst3/Contents/x86_64-linux/<name>.so
    return juce::File (KG_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::uint32 fourCC (const char (&c)[5])
{
    return ((juce::uint32) (juce::uint8) c[0] << 24) | ((juce::uint32) (juce::uint8) c[1] << 16)
           | ((juce::uint32) (juce::uint8) c[2] << 8) | (juce::uint32) (juce::uint8) c[3];
}

/** The identity JUCE's hosting gives a VST3 class: a hash of its class id's four words. */
int classIdHash (std::initializer_list<juce::uint32> words)
{
    juce::uint32 value = 0;
    for (auto w : words)
        value = value * 31 + w;
    return (int) value;
}

/** The first parameter of that name, as a host finds it in its parameter list. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (128) == name)
            return param;
    return nullptr;
}

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

struct Vst3Hosting : ::testing::Test
{
    static void SetUpTestSuite()
    {
        format = new juce::VST3PluginFormat();
        types = new juce::OwnedArray<juce::PluginDescription>();
        juce::KnownPluginList list;
        list.scanAndAddFile (vst3Bundle().getFullPathName(), true, *types, *format);
    }

    static void TearDownTestSuite()
    {
        delete types;
        delete format;
        types = nullptr;
        format = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
        ASSERT_EQ (types->size(), 1) << "the module should hold exactly one audio effect";
    }

    static const juce::PluginDescription& description() { return *types->getFirst(); }

    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description(), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Runs a sine through the instance and returns the input and the output of its last
        block; the blocks before it let the output gain's 0.1 s ramp settle. */
    static std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderSine (juce::AudioPluginInstance& p, int channels, int block)
    {
        p.setPlayConfigDetails (channels, channels, 48000.0, block);
        p.prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> in (channels, block);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < block; ++i)
                in.setSample (ch, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f + (float) ch));
        juce::AudioBuffer<float> out (in);
        juce::MidiBuffer midi;
        for (int done = 0; done <= 6000; done += block)
        {
            out.makeCopyOf (in);
            p.processBlock (out, midi);
        }
        p.releaseResources();
        return { std::move (in), std::move (out) };
    }

    static inline juce::VST3PluginFormat* format = nullptr;
    static inline juce::OwnedArray<juce::PluginDescription>* types = nullptr;
};
} // namespace

TEST (Vst3Module, ExportsTheModuleEntryPoints)
{
    auto* handle = dlopen (KG_VST3_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    // Linux modules enter through ModuleEntry/ModuleExit where Windows ones use InitDll/ExitDll.
    for (const char* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, symbol), nullptr) << symbol;
    dlclose (handle);
}

TEST_F (Vst3Hosting, DescribesTheProductsAudioEffect)
{
    const auto& d = description();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Korvane-Grindstone");
    EXPECT_EQ (d.manufacturerName, "Korvane");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // The component's class id is derived from the maker code and the plug-in code Kvgs.
    EXPECT_EQ (d.uniqueId, classIdHash ({ 0xABCDEF01u, 0x9182FAEBu, fourCC ("Kvne"), fourCC ("Kvgs") }));
}

TEST_F (Vst3Hosting, AnswersTheHostsQueries)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Korvane-Grindstone");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    ASSERT_NE (p->getBypassParameter(), nullptr);
    EXPECT_EQ (p->getBypassParameter()->getName (64), "Bypass");
    // With oversampling off nothing delays the signal.
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);
    p->releaseResources();
}

TEST_F (Vst3Hosting, ListsTheCommonParametersFirstThenTheForwardingSlots)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    struct Row
    {
        const char* name;
        float defaultValue;
        const char* defaultText;
    };
    const Row rows[] = {
        { "Bypass", 0.0f, "Off" },
        { "Mode", 1.0f, "Mono" },
        { "In Gain", 0.7408182f, "0 dB" },
        { "Out Gain", 0.7408182f, "0 dB" },
        { "Dry/Wet Proportion", 1.0f, "100%" },
        { "Oversampling Factor", 0.0f, "Off" },
        { "Oversampling Mode", 0.0f, "Min. Phase" },
        { "Same settings for rendering", 1.0f, "On" },
        { "Rendering Factor", 0.0f, "Off" },
        { "Rendering Mode", 0.0f, "Min. Phase" },
    };
    const auto params = p->getParameters();
    ASSERT_EQ (params.size(), 10 + 14) << "ten common parameters and the product's fourteen forwarding slots";
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        auto* param = params[(int) i];
        EXPECT_EQ (param->getName (128), rows[i].name);
        EXPECT_NEAR (param->getDefaultValue(), rows[i].defaultValue, 1.0e-6f) << rows[i].name;
        EXPECT_EQ (param->getText (param->getDefaultValue(), 128), rows[i].defaultText) << rows[i].name;
    }
    EXPECT_EQ (params[0], p->getBypassParameter());
}

TEST_F (Vst3Hosting, ConvertsParameterTextBothWaysThroughTheHost)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    auto* inGain = findParameter (*p, "In Gain");
    auto* dryWet = findParameter (*p, "Dry/Wet Proportion");
    auto* factor = findParameter (*p, "Oversampling Factor");
    ASSERT_TRUE (inGain != nullptr && dryWet != nullptr && factor != nullptr);

    struct Shown
    {
        juce::AudioProcessorParameter* param;
        float value;
        const char* text;
    };
    const Shown shown[] = {
        { inGain, 1.0f, "+6.0 dB" },
        { inGain, 0.5f, "-7.9 dB" },
        { inGain, 0.0f, "-inf" },
        { inGain, 0.0060967f, "-inf" },
        { dryWet, 0.555f, "55%" },
        { factor, 0.25f, "2x" },
        { factor, 1.0f, "16x" },
    };
    for (const auto& c : shown)
        EXPECT_EQ (c.param->getText (c.value, 128), c.text) << c.param->getName (64) << " at " << c.value;

    struct Read
    {
        juce::AudioProcessorParameter* param;
        const char* text;
        float value;
    };
    const Read read[] = {
        { inGain, "-6", 0.5488116f },
        { inGain, "-120", 0.0f },
        { dryWet, "50", 0.5f },
        { dryWet, "50%", 0.5f },
        { factor, "4x", 0.5f },
    };
    for (const auto& c : read)
        EXPECT_NEAR (c.param->getValueForText (c.text), c.value, 1.0e-5f) << c.param->getName (64) << " from " << c.text;
}

TEST_F (Vst3Hosting, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        bool accepted;
    };
    const Case cases[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false },
        { S::createLCR(), S::createLCR(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST_F (Vst3Hosting, ProcessesStereoAndMonoBlocksThroughTheDryPathAndOutputGain)
{
    // With the mix fully dry, the input taken as stereo and the output fader at -6 dB, the
    // plug-in must hand back the input 9 dB down, whatever the pedal board does: the default
    // graph's "Rampage" is on, and its -3 dB offset adds to the output fader.
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    auto* inputMode = findParameter (*p, "Mode");
    auto* dryWet = findParameter (*p, "Dry/Wet Proportion");
    auto* outGain = findParameter (*p, "Out Gain");
    ASSERT_TRUE (inputMode != nullptr && dryWet != nullptr && outGain != nullptr);
    inputMode->setValueNotifyingHost (0.0f);                 // "Stereo"
    dryWet->setValueNotifyingHost (0.0f);
    outGain->setValueNotifyingHost (std::exp (-0.6f));       // fader position of -6 dB
    EXPECT_EQ (outGain->getCurrentValueAsText(), "-6.0 dB");
    const auto gain = juce::Decibels::decibelsToGain (-9.0f);

    for (const auto& set : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (set.getDescription());
        ASSERT_TRUE (p->setBusesLayout (layoutOf (set, set)));
        const auto [in, out] = renderSine (*p, set.size(), 512);
        EXPECT_EQ (p->getLatencySamples(), 0);
        for (int ch = 0; ch < set.size(); ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), gain * in.getSample (ch, i), 1.0e-4f) << "channel " << ch << " sample " << i;
    }
}

TEST_F (Vst3Hosting, StateRoundTripsIntoAFreshInstance)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    auto params = p->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i] != p->getBypassParameter())
            params[i]->setValueNotifyingHost (i % 2 == 0 ? 0.25f : 0.75f);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    // Switches and choices keep only their steps, so the reference is another fresh
    // instance loaded from the same state.
    auto reference = createInstance();
    ASSERT_NE (reference, nullptr);
    reference->setStateInformation (saved.getData(), (int) saved.getSize());
    params = reference->getParameters();

    auto q = createInstance();
    ASSERT_NE (q, nullptr);
    q->setStateInformation (saved.getData(), (int) saved.getSize());

    auto restored = q->getParameters();
    ASSERT_EQ (restored.size(), params.size());
    for (int i = 0; i < params.size(); ++i)
        EXPECT_FLOAT_EQ (restored[i]->getValue(), params[i]->getValue()) << params[i]->getName (64);

    // The continuous settings come back exactly as they were set.
    for (const auto* name : { "In Gain", "Out Gain", "Dry/Wet Proportion" })
    {
        auto* set = findParameter (*p, name);
        auto* back = findParameter (*q, name);
        ASSERT_TRUE (set != nullptr && back != nullptr) << name;
        EXPECT_FLOAT_EQ (back->getValue(), set->getValue()) << name;
        EXPECT_NE (back->getValue(), back->getDefaultValue()) << name;
    }

    juce::MemoryBlock again;
    q->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

namespace
{
/** Everything a host hears from an instance: value changes, gestures and display updates. */
struct HostEars : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        lastChanged = index;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++updates; }

    std::atomic<int> changes { 0 }, gestures { 0 }, updates { 0 }, lastChanged { -1 };
};
} // namespace

// A project reopened: restoring the host's own state is no edit, so the host hears no
// parameter change and no gesture from the plug-in, and no restart beyond the one required.
TEST_F (Vst3Hosting, RestoringAStateTellsTheHostNothingChanged)
{
    juce::MemoryBlock saved;
    {
        auto edited = createInstance();
        ASSERT_NE (edited, nullptr);
        // The pedal's parameters: the forwarding slots after the ten common ones.
        auto params = edited->getParameters();
        for (int i = 10; i < params.size(); ++i)
            params[i]->setValueNotifyingHost (i % 2 == 0 ? 0.25f : 0.75f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        edited->getStateInformation (saved);
    }

    for (const bool prepared : { false, true })
    {
        auto p = createInstance();
        ASSERT_NE (p, nullptr);
        if (prepared)
            p->prepareToPlay (48000.0, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        HostEars ears;
        p->addListener (&ears);
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        p->removeListener (&ears);

        // JUCE's hosting re-reads every parameter after setComponentState and again on the
        // restart that JUCE's wrapper always requests after it (kParamValuesChanged, which the
        // protocol asks for); anything beyond those two rounds would be the plug-in's own.
        const auto numParams = (int) p->getParameters().size();
        EXPECT_EQ (ears.changes.load(), 2 * numParams) << prepared << ": the last one: parameter " << ears.lastChanged.load();
        EXPECT_EQ (ears.gestures.load(), 0) << prepared;
        EXPECT_LE (ears.updates.load(), 1) << prepared;
        EXPECT_FLOAT_EQ (p->getParameters()[11]->getValue(), 0.75f) << "the state is restored";
        if (prepared)
            p->releaseResources();
    }
}

namespace
{
/** A text that is only a number equal to the normalised value: what a host shows when a
    parameter gives it no text of its own. */
bool isBareNormalisedNumber (const juce::String& text, float normalised)
{
    const auto t = text.trim();
    return t.isEmpty() || (t.containsOnly ("-+.0123456789") && std::abs (t.getFloatValue() - normalised) < 0.0015f);
}
} // namespace

// Every parameter the host lists shows its value in its unit or by its choice's name or
// number, and a typed text of that form reads back to the same value.
TEST_F (Vst3Hosting, EveryParameterShowsAValueTextThatReadsBack)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    for (auto* param : p->getParameters())
    {
        const auto name = param->getName (64);
        const int steps = param->getNumSteps() < 100 ? param->getNumSteps() : 8;
        for (int k = 0; k <= steps - 1 || k == 0; ++k)
        {
            const auto v = steps > 1 ? (float) k / (float) (steps - 1) : 0.0f;
            const auto text = param->getText (v, 128);
            EXPECT_FALSE (isBareNormalisedNumber (text, v)) << name << " at " << v << " shows \"" << text << "\"";
            const auto back = param->getValueForText (text);
            EXPECT_EQ (param->getText (back, 128), text) << name << " at " << v << ": \"" << text << "\" reads as " << back;
        }
    }
}
