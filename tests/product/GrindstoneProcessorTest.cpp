/*
 * Tests the product processor on its own: accepted bus layouts, the plugin entry point and its
 * editor, the oscilloscope feed, the Rampage output offset, and decoding panel images ahead in a
 * hosted instance. The scope tests call processHook and prepareHook directly with a sine of period
 * 480 samples. Preparing sets the window length and hop and sizes the registered client's buffer.
 * The feed writes a window into a client only when it can take that client's lock without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "framework/resources/CommonResources.h"
#include "framework/resources/ResourceImagePrefetch.h"
#include "pedalboard/graph/EffectsChain.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"

TEST (GrindstoneProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    GrindstoneProcessor p;
    using L = juce::AudioProcessor::BusesLayout;
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        L l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // Only matching mono or stereo input and output pass; mono to stereo and 5.1 are refused.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
}

TEST (GrindstoneProcessor, EntryBuildsTheProductProcessorAndItsEditor)
{
    // createPluginFilter is the entry point that plugin wrappers call to build the processor.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<GrindstoneProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "Korvane-Grindstone");

    // The host normally closes the editor first; a processor deleted with its editor still
    // open must take the editor down itself.
    auto* editor = p->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<GrindstoneEditor*> (editor), nullptr);
    EXPECT_EQ (p->getActiveEditor(), editor);
    // Resetting with the editor still open is the check: the processor must delete its editor
    // without crashing.
    p.reset();
}

TEST (GrindstoneProcessorScope, TriggerPositionTable)
{
    // Each expected value is the index of the last rise from a non-positive to a positive sample,
    // minus 2: a rise at index 7 gives 5 and one at index 4 gives 2. Without such a rise the
    // answer is 0.
    constexpr int hop = 8;
    struct Case { std::vector<float> v; int expected; const char* what; };
    const Case cases[] = {
        { { 0, 0, -1, 0, -2, 0, -1, 0 }, 0, "no positive sample in 1..hop-1" },
        { { 5, -1, -1, -1, -1, -1, -1, -1 }, 0, "index 0 is never examined" },
        { { -1, -1, -1, -1, -1, -1, 0, 1 }, 5, "crossing at the last index starts at hop-3" },
        { { 0, 1, 1, 1, 1, 1, 1, 1 }, 0, "positive from index 1 on, no crossing" },
        { { 0, -1, 1, 1, -1, 2, 3, -1 }, 3, "the last upward crossing before hop-1 wins" },
        { { 0, -1, 2, 3, 4, -1, -1, -1 }, 0, "crossing at index 2 starts at 0" },
        { { 9, 1, 1, -1, 2, 2, -3, -3 }, 2, "value 0 and below count as non-positive" },
        { { 0, 0, 0, 0, 1, 0, 0, 0 }, 2, "a single positive sample" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GrindstoneProcessor::findTriggerPosition (c.v.data(), hop), c.expected) << c.what;
}

namespace
{
// An empty subclass is enough, since the tests read the base client's buffer and lock directly.
struct ScopeClient : GrindstoneProcessor::OscilloscopeClient
{
};

void feedSine (GrindstoneProcessor& p, int channels, int samples, float amplitude, int& phase)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i, ++phase)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) phase / 480.0f + 0.3f));
    juce::MidiBuffer midi;
    // processHook is called directly rather than going through processBlock.
    p.processHook (b, midi);
}
} // namespace

TEST (GrindstoneProcessorScope, WindowsAreTriggeredMonoMixesOfTheOutput)
{
    GrindstoneProcessor p;
    ScopeClient client;
    p.addOscilloscopeClient (&client);

    int phase = 0;
    feedSine (p, 2, 512, 0.5f, phase); // before any prepare: nothing happens
    EXPECT_EQ (client.buffer.getNumSamples(), 0);

    p.prepareHook (48000.0, 512);
    // Both scope tests fit a hop of sampleRate / 50, giving 960 at 48 kHz and 882 at 44.1 kHz,
    // with a window one sample shorter.
    EXPECT_EQ (p.getScopeWindowLength(), 959);
    EXPECT_EQ (p.getScopeHop(), 960);

    struct Case { int channels; float expectedPeak; };
    // Two channels are mixed to mono at 1 / sqrt 2 each, so equal 0.5 sines on both peak at 0.5 x
    // 2 x 0.7071, about 0.707.
    for (const auto& c : { Case { 1, 0.5f }, Case { 2, 0.5f * 2.0f * 0.70710677f } })
    {
        p.prepareHook (48000.0, 512);
        // Sized by prepare, so that the audio thread never allocates for it.
        ASSERT_EQ (client.buffer.getNumSamples(), 959);
        client.buffer.clear();
        phase = 0;
        feedSine (p, c.channels, 1918, 0.5f, phase); // one sample short of window plus hop
        EXPECT_EQ (client.buffer.getMagnitude (0, 959), 0.0f);
        // The window appears only once window plus hop, 959 + 960 = 1919 samples, have been fed.
        feedSine (p, c.channels, 1, 0.5f, phase);

        const auto* w = client.buffer.getReadPointer (0);
        // The window starts two samples before an upward crossing: index 1 is non-positive and
        // index 2 is positive.
        EXPECT_LE (w[1], 0.0f);
        EXPECT_GT (w[2], 0.0f);
        EXPECT_NEAR (juce::FloatVectorOperations::findMaximum (w, 959), c.expectedPeak, 1e-3f) << c.channels;
    }
    p.removeOscilloscopeClient (&client);
}

TEST (GrindstoneProcessorScope, AFullRingDropsWhatDoesNotFit)
{
    GrindstoneProcessor p;
    p.prepareHook (44100.0, 4096);
    EXPECT_EQ (p.getScopeWindowLength(), 881);
    EXPECT_EQ (p.getScopeHop(), 882);
    int phase = 0;
    // A block far larger than the ring: one window comes out, the rest is dropped.
    ScopeClient client;
    p.addOscilloscopeClient (&client);
    // One call of 40000 samples into a processor prepared for 4096-sample blocks still yields a
    // full 881-sample window with signal in it.
    feedSine (p, 2, 40000, 0.5f, phase);
    ASSERT_EQ (client.buffer.getNumSamples(), 881);
    EXPECT_GT (client.buffer.getMagnitude (0, 881), 0.4f);
    p.removeOscilloscopeClient (&client);
}

TEST (GrindstoneProcessorScope, TheFeedNeverWaitsForABusyDisplay)
{
    GrindstoneProcessor p;
    ScopeClient client;
    p.addOscilloscopeClient (&client);
    p.prepareHook (48000.0, 512);
    client.buffer.clear();
    std::atomic<bool> fed { false };
    {
        // A display holding its lock (as while copying) makes the feed skip it, not wait.
        const juce::ScopedLock held (client.lock);
        // The feed runs on another thread while this scope holds the client's lock. The loop waits
        // up to five seconds, and the feed can only finish in time if it does not block on that
        // lock.
        juce::Thread::launch ([&]
                              {
                                  int ph = 0;
                                  feedSine (p, 1, 1919, 0.5f, ph);
                                  fed = true;
                              });
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (! fed && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
            juce::Thread::yield();
    }
    ASSERT_TRUE (fed.load());
    int phase = 1919;
    // The window skipped while the lock was held wrote nothing into the buffer.
    EXPECT_EQ (client.buffer.getMagnitude (0, 959), 0.0f);
    // Once the lock is free, a further 1919 samples, continuing the phase, produce a window.
    feedSine (p, 1, 1919, 0.5f, phase);
    EXPECT_GT (client.buffer.getMagnitude (0, 959), 0.4f);
    p.removeOscilloscopeClient (&client);
}

TEST (GrindstoneProcessor, RampageSetsTheChainsOutputOffset)
{
    GrindstoneProcessor p;
    auto* chain = p.getEffectsChain();
    ASSERT_NE (chain, nullptr);
    // parameterChanged is called directly, as a parameter listener would call it; only rampage_on
    // moves the offset, and gain leaves it at 0.
    p.parameterChanged ("rampage_on", 1.0f);
    EXPECT_EQ (chain->getOutputOffset(), -3.0f);
    p.parameterChanged ("rampage_on", 0.0f);
    EXPECT_EQ (chain->getOutputOffset(), 0.0f);
    p.parameterChanged ("gain", 1.0f);
    EXPECT_EQ (chain->getOutputOffset(), 0.0f);
}


TEST (GrindstoneProcessor, AHostsInstanceDecodesThePanelImagesAheadForItsEditor)
{
    // The data pointer for resource 22 serves, together with its index, as the key for looking up
    // a decoded image.
    const auto* strip = cmn::getCommonResourceData (22);
    {
        GrindstoneProcessor inProcess;
        EXPECT_EQ (cmn::ResourceImagePrefetch::find (22, strip), nullptr) << "no decode ahead outside a host";
    }

    // The wrapper type applies only to the next processor constructed, so it is reset right after,
    // keeping later instances unhosted.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    GrindstoneProcessor hosted;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // Waits for the decode ahead to finish, so find() sees its result.
    hosted.waitForImageDecodeAhead();

    const auto decoded = cmn::ResourceImagePrefetch::find (22, strip);
    ASSERT_NE (decoded, nullptr);
    GrindstoneCtrlPanel panel (nullptr, hosted, GrindstoneCtrlPanel::fullViewScale, false);
    panel.createControls();
    const auto& shown = panel.findControl ("gain")->getStrip()->getResourceImage()->getImage();
    // Comparing BitmapData pointers checks that both share the same pixel storage, not merely
    // equal pixel values.
    EXPECT_EQ (juce::Image::BitmapData (shown, juce::Image::BitmapData::readOnly).data,
               juce::Image::BitmapData (*decoded, juce::Image::BitmapData::readOnly).data)
        << "the editor's knob shows the pixels decoded ahead";
}
