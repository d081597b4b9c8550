/*
 * Tests the chain's audio path on a main tree with the common parameters, rendered as the
 * processor renders it. Helpers add blocks and connections through EffectsChain::perform, then
 * each test calls prepareToPlay and feeds buffers through process. The fixture records every
 * latency the chain reports and counts calls of the input callback given to process, so tests can
 * see how host blocks are sliced and when blocks are prepared again. The cases cover identity,
 * bypass, a switched-off output node, empty and oversized host buffers, dry/wet alignment at the
 * reported latency, and oversampling switches.
 */
#include <gtest/gtest.h>

#include "pedalboard/processor/CommonParameterHost.h"
#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/blocks/CleanGain.h"

namespace
{
// The chain on a main tree with the common parameters, rendered as the processor does.
struct AudioPathTest : ::testing::Test
{
    AudioPathTest()
    {
        host.set (cmn::ParamIds::inMode, 0.0f); // stereo
    }

    gsc::CleanGain* addGain (float db)
    {
        // The raw pointer is taken before the block is moved into the add action, so callers can
        // still connect and query it afterwards.
        auto block = std::make_unique<gsc::CleanGain> (nullptr);
        auto* raw = block.get();
        auto* g = raw->getParameterTree().getParameter ("gain");
        // setValueNotifyingHost takes a normalised value, so the gain in decibels is first mapped
        // into the 0 to 1 range.
        g->setValueNotifyingHost (g->convertTo0to1 (db));
        // EXPECT_TRUE records a failed add but does not stop the test, so the pointer is returned
        // either way.
        EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveEffect> (chain, std::move (block))));
        return raw;
    }

    void connect (gsc::EffectBase* from, gsc::EffectBase* to)
    {
        // The connection runs from output port 0 of the source to input port 0 of the destination.
        // The final false adds it, and the removal in UnreachedOutputIsSilenceAfterAReachedPass
        // passes true.
        EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveConnection> (chain, gsc::ConnectionInfo { from, 0, to, 0 }, false)));
    }

    void connectIdentity() { connect (&chain.getInputNode(), &chain.getOutputNode()); }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        // The callback only counts calls. Tests read the count as the number of slices the chain
        // cut the host buffer into.
        chain.process (b, midi, [this] (juce::AudioBuffer<float>&) { ++inputCallbacks; });
    }

    // Each sample lies in [-0.5, 0.5). Equal seeds give equal buffers, which lets a test repeat
    // the same input.
    static juce::AudioBuffer<float> noise (int channels, int samples, int seed)
    {
        juce::Random rng (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, rng.nextFloat() - 0.5f);
        return b;
    }

    // Renders a stereo pulse; returns channel 0.
    std::vector<float> renderPulse (int blocks, int blockSize)
    {
        std::vector<float> out;
        // One buffer is refilled for every block. The pulse index runs on across blocks, so the
        // output reads as one continuous signal.
        juce::AudioBuffer<float> b (2, blockSize);
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    b.setSample (c, i, pulseAt (k * blockSize + i));
            process (b);
            // Channel 0 is appended after processing, so the vector holds the rendered output, not
            // the input.
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        }
        return out;
    }

    juce::ScopedNoDenormals noDenormals;
    CommonParameterHost host;
    std::vector<int> latencies;
    int inputCallbacks = 0;
    // Members are initialised in declaration order, and the chain comes last because its
    // initialiser uses host.tree and pushes into latencies.
    gsc::EffectsChain chain { host.tree, [this] (int l) { latencies.push_back (l); } };
};

void expectEqualBuffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    // ASSERT_ inside a void helper returns from the helper only, so a mismatch ends the comparison
    // at its first failing sample.
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), tolerance) << "channel " << c << " sample " << i;
}
} // namespace

TEST_F (AudioPathTest, IdentityGraphReturnsTheInput)
{
    connectIdentity();
    chain.prepareToPlay (48000.0, 256);
    for (int k = 0; k < 3; ++k)
    {
        auto b = noise (2, 256, k);
        const auto original = b;
        process (b);
        expectEqualBuffers (b, original, 1e-5f);
    }
    // Each 256-sample buffer matches the prepared block size, so each process call makes exactly
    // one input callback.
    EXPECT_EQ (inputCallbacks, 3);
}

TEST_F (AudioPathTest, HostBlocksLargerThanPreparedAreProcessedInSlices)
{
    auto* g = addGain (0.0f);
    connect (&chain.getInputNode(), g);
    connect (g, &chain.getOutputNode());
    chain.prepareToPlay (48000.0, 64);
    for (int k = 0; k < 10; ++k) // the clean gain ramps up from 0 within 10 ms
    {
        auto warmUp = noise (2, 64, 9);
        process (warmUp);
    }

    // 1000 samples with a prepared size of 64 give 15 full slices and one slice of 40, hence 16
    // callbacks.
    auto b = noise (2, 1000, 1);
    const auto original = b;
    process (b);
    expectEqualBuffers (b, original, 1e-5f);
    EXPECT_EQ (inputCallbacks, 10 + 16); // one per slice of 64
}

TEST_F (AudioPathTest, EmptyHostBuffersReturnAtOnce)
{
    connectIdentity();
    chain.prepareToPlay (48000.0, 64);
    // One buffer has no channels and the other has no samples. Neither may reach the input
    // callback.
    juce::AudioBuffer<float> noChannels (0, 64), noSamples (2, 0);
    process (noChannels);
    process (noSamples);
    EXPECT_EQ (inputCallbacks, 0);
}

TEST_F (AudioPathTest, DryAndWetPeaksAlignAtTheReportedLatencyForAllTenSettings)
{
    connectIdentity();
    host.set (cmn::ParamIds::dryWet, 0.5f);
    for (int index = 0; index < 10; ++index)
    {
        // Integer division and remainder walk the ten settings: osMode 0 or 1 paired with osFactor
        // 0 to 4. For example, index 7 gives mode 1 and factor 2.
        host.set (cmn::ParamIds::osMode, (float) (index / 5));
        host.set (cmn::ParamIds::osFactor, (float) (index % 5));
        latencies.clear();
        chain.prepareToPlay (48000.0, 128);
        // Each prepareToPlay must report its latency exactly once.
        ASSERT_EQ (latencies.size(), 1u);

        const auto out = renderPulse (4, 128);
        // max_element compares raw values and returns the first largest sample.
        const auto peak = (int) (std::max_element (out.begin(), out.end()) - out.begin());
        EXPECT_EQ (peak - pulseCentre, latencies[0]) << "setting " << index;
        // Half dry plus half wet make the whole pulse only when the two line up.
        EXPECT_NEAR (out[(size_t) peak], 1.0f, 0.02f) << "setting " << index;
    }
}

TEST_F (AudioPathTest, BypassReturnsTheInputExactly)
{
    auto* g = addGain (18.0f);
    connect (&chain.getInputNode(), g);
    connect (g, &chain.getOutputNode());
    host.set (cmn::ParamIds::osFactor, 2.0f);
    host.set (cmn::ParamIds::dryWet, 0.3f);
    host.set (cmn::ParamIds::bypass, 1.0f);
    chain.prepareToPlay (48000.0, 100);
    // The sizes are equal to, smaller than and larger than the prepared 100. A tolerance of 0
    // demands the exact input values despite the 18 dB gain, 4x oversampling and a 0.3 mix.
    for (int size : { 100, 37, 250 })
    {
        auto b = noise (2, size, size);
        const auto original = b;
        process (b);
        expectEqualBuffers (b, original, 0.0f);
    }
}

TEST_F (AudioPathTest, OutputNodeSwitchedOffStillDeliversTheGraph)
{
    connectIdentity();
    auto* onOff = chain.getOutputNode().getParameterTree().getParameter ("on_off");
    // A normalised 0 switches the output node's on_off parameter off.
    onOff->setValueNotifyingHost (0.0f);
    chain.prepareToPlay (48000.0, 64);
    for (int k = 0; k < 2; ++k)
    {
        auto b = noise (2, 64, k);
        const auto original = b;
        process (b);
        expectEqualBuffers (b, original, 1e-5f);
    }
}

TEST_F (AudioPathTest, UnreachedOutputIsSilenceAfterAReachedPass)
{
    connectIdentity();
    chain.prepareToPlay (48000.0, 64);
    auto first = noise (2, 64, 3);
    process (first);

    // Take the only connection away: the output node's buffer from the last pass must
    // not be heard again.
    EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveConnection> (
        chain, gsc::ConnectionInfo { &chain.getInputNode(), 0, &chain.getOutputNode(), 0 }, true)));
    auto b = noise (2, 64, 4);
    process (b);
    // getMagnitude covers every channel, so 0 means exact silence rather than a decayed remnant of
    // the first block.
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
}

TEST_F (AudioPathTest, OversamplingSwitchPreparesBlocksAtTheNewRate)
{
    auto* g = addGain (0.0f);
    connect (&chain.getInputNode(), g);
    connect (g, &chain.getOutputNode());
    chain.prepareToPlay (44100.0, 64);
    // With osFactor at its default, blocks are prepared at the host rate.
    EXPECT_EQ (g->getPreparedSampleRate(), 44100.0);

    // osFactor 2 selects 4x, so the next block must re-prepare the gain at four times the rate and
    // four times the block size.
    host.set (cmn::ParamIds::osFactor, 2.0f);
    auto b = noise (2, 64, 5);
    process (b); // on the message thread here, so the report is immediate
    EXPECT_EQ (g->getPreparedSampleRate(), 4 * 44100.0);
    EXPECT_EQ (g->getPreparedBlockSize(), 4 * 64);
    ASSERT_EQ (latencies.size(), 2u);
    // The second report is the latency the stage has after the switch.
    EXPECT_EQ (latencies[1], chain.getIOStage().getLatency());
    EXPECT_GT (latencies[1], 0);
}
