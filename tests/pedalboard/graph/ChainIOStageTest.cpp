/*
 * Tests ChainIOStage, the stage around the graph that applies the input mode and the faders,
 * oversamples, and mixes the delayed dry signal with the graph's wet output. The fixture's run
 * calls processInput, copies the returned block into a work buffer as the chain would, optionally
 * clears it to mean no path, and passes it to processOutput, which writes the host buffer. prepare
 * must precede any run: it prepares the stage, which reports its latency through the callback, and
 * reserves room in the work buffer. Other tests check the fader law, input modes, reset after
 * non-finite output, dry/wet ramps, and latency reports when the oversampling changes.
 */
#include <gtest/gtest.h>

#include "pedalboard/processor/CommonParameterHost.h"
#include "pedalboard/graph/ChainIOStage.h"
#include "support/MessagePump.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
struct ChainIOStageTest : ::testing::Test
{
    // The stage is built after host and latencies, whose members it uses, because members
    // initialise in declaration order.
    ChainIOStageTest() : stage (host.tree, [this] (int l) { latencies.push_back (l); }) {}

    void prepare (int blockSize = 256)
    {
        stage.prepareToPlay (48000.0, blockSize);
        // Reserving sixteen times the block leaves room for oversampled blocks, such as 8 × 256 at
        // osFactor 3. run then resizes with avoidReallocating set.
        work.setSize (2, blockSize * 16);
    }

    // One block through the stage around a graph that passes its input on (a copy,
    // as the chain's work buffer is); a cleared graph output stands for "no path".
    void run (juce::AudioBuffer<float>& buffer, bool graphSilent = false)
    {
        bool switched = false;
        // The returned block may run at the oversampled rate, so its size, not the host buffer's,
        // sets the work buffer's size.
        auto block = stage.processInput (buffer, switched, nullptr);
        // The arguments are keepExistingContent false, clearExtraSpace false and avoidReallocating
        // true. Every sample is then overwritten by the copy below.
        work.setSize ((int) block.getNumChannels(), (int) block.getNumSamples(), false, false, true);
        for (int c = 0; c < (int) block.getNumChannels(); ++c)
            work.copyFrom (c, 0, block.getChannelPointer ((size_t) c), (int) block.getNumSamples());
        if (graphSilent)
            work.clear();
        stage.processOutput (work, buffer, 0.0f);
    }

    // Renders `blocks` blocks of a stereo pulse signal and returns the output of channel 0.
    std::vector<float> renderPulse (int blocks, int blockSize = 256, bool graphSilent = false)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    buf.setSample (c, i, pulseAt (b * blockSize + i));
            run (buf, graphSilent);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buf.getSample (0, i));
        }
        return out;
    }

    static int peakPosition (const std::vector<float>& v)
    {
        // Comparing absolute values lets a negative excursion count as the peak.
        return (int) (std::max_element (v.begin(), v.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - v.begin());
    }

    juce::ScopedNoDenormals noDenormals;
    CommonParameterHost host;
    std::vector<int> latencies;
    gsc::ChainIOStage stage;
    juce::AudioBuffer<float> work;
};
} // namespace

TEST (ChainIOStageFader, GainFollowsTheFaderLaw)
{
    struct Case { float position, offset, expectedDb; };
    // The cases fit 6 dB plus 20 times the natural log of the position plus the offset. exp(-0.3)
    // gives 6 − 6 = 0 dB, exp(-5) gives 6 − 100 = −94 dB, and position 1 with a −3 offset gives 3
    // dB.
    const Case cases[] = {
        { 1.0f, 0.0f, 6.0f },
        { std::exp (-0.3f), 0.0f, 0.0f },
        { std::exp (-0.6f), 0.0f, -6.0f },
        { 1.0f, -3.0f, 3.0f },
        { std::exp (-5.0f), 0.0f, -94.0f },
    };
    // The gain is converted back to decibels with a −200 dB floor and compared to within a
    // thousandth of a decibel.
    for (const auto& c : cases)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gsc::ChainIOStage::faderGain (c.position, c.offset), -200.0f),
                     c.expectedDb, 1e-3f) << c.position;

    // At and below the floor the fader reads "-inf", and is silent.
    for (float p : { 0.0f, std::exp (-5.1f), 1e-6f })
        EXPECT_EQ (gsc::ChainIOStage::faderGain (p, 0.0f), 0.0f) << p;
    EXPECT_EQ (gsc::ChainIOStage::faderGain (std::exp (-4.9f), -10.0f), 0.0f); // -108 dB after the offset
}

TEST_F (ChainIOStageTest, InputModesShapeTheMainBuffer)
{
    // Only eight samples are needed, since each mode fills the whole main buffer with constants.
    prepare (8);
    struct Case { int mode; int hostChannels; float expect0, expect1; bool stereo; };
    // Host channel 0 holds 1, channel 1 holds 3.
    const Case cases[] = {
        { gsc::ChainIOStage::stereo, 2, 1.0f, 3.0f, true },
        { gsc::ChainIOStage::left, 2, 1.0f, 1.0f, false },
        { gsc::ChainIOStage::right, 2, 3.0f, 3.0f, false },
        { gsc::ChainIOStage::mono, 2, 2.0f, 2.0f, false },
        { gsc::ChainIOStage::stereo, 1, 1.0f, 1.0f, true },
        { gsc::ChainIOStage::right, 1, 1.0f, 1.0f, false },
        { gsc::ChainIOStage::mono, 1, 1.0f, 1.0f, false },
    };
    for (const auto& c : cases)
    {
        host.set (cmn::ParamIds::inMode, (float) c.mode);
        juce::AudioBuffer<float> in (c.hostChannels, 8);
        for (int ch = 0; ch < c.hostChannels; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), ch == 0 ? 1.0f : 3.0f, 8);
        EXPECT_EQ (stage.applyInputMode (in), c.stereo);
        const auto& main = stage.getMainBuffer();
        // The main buffer always has two channels, even for a one-channel host buffer.
        ASSERT_EQ (main.getNumChannels(), 2);
        EXPECT_EQ (main.getNumSamples(), 8);
        // Sample 5 is an arbitrary point inside the constant block.
        EXPECT_FLOAT_EQ (main.getSample (0, 5), c.expect0) << "mode " << c.mode << " channels " << c.hostChannels;
        EXPECT_FLOAT_EQ (main.getSample (1, 5), c.expect1) << "mode " << c.mode << " channels " << c.hostChannels;
    }
}

TEST_F (ChainIOStageTest, MonoModeSendsTheAverageToBothHostChannels)
{
    // The default osFactor gives a factor of 1 and a latency of 0, so output sample 10 corresponds
    // to input sample 10.
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::mono);
    prepare (64);
    juce::AudioBuffer<float> buf (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buf.setSample (0, i, std::sin (0.1f * (float) i));
        buf.setSample (1, i, 0.5f);
    }
    // The expected value is the mean of the sine at sample 10, sin(1.0), and the constant 0.5.
    // Both host channels must carry it.
    const auto expected = 0.5f * (std::sin (0.1f * 10.0f) + 0.5f);
    run (buf);
    EXPECT_NEAR (buf.getSample (0, 10), expected, 1e-6f);
    EXPECT_NEAR (buf.getSample (1, 10), expected, 1e-6f);
}

// Outside "Stereo" only the graph's one channel goes through the oversampler and the output
// stage; every host channel must still get exactly what a stereo run of the same mono signal
// gives, for every oversampler and host layout, with the dry path mixed in.
TEST_F (ChainIOStageTest, MonoModeHearsWhatStereoModeOfTheAverageHears)
{
    // A second host and stage run in stereo on the averaged signal and serve as the reference.
    CommonParameterHost stereoHost;
    gsc::ChainIOStage stereoStage (stereoHost.tree, [] (int) {});
    juce::AudioBuffer<float> stereoWork;
    auto runStereo = [&] (juce::AudioBuffer<float>& buffer)
    {
        bool switched = false;
        auto block = stereoStage.processInput (buffer, switched, nullptr);
        stereoWork.setSize ((int) block.getNumChannels(), (int) block.getNumSamples(), false, false, true);
        for (int c = 0; c < (int) block.getNumChannels(); ++c)
            stereoWork.copyFrom (c, 0, block.getChannelPointer ((size_t) c), (int) block.getNumSamples());
        stereoStage.processOutput (stereoWork, buffer, 0.0f);
    };

    constexpr int blockSize = 96;
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::mono);
    stereoHost.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::stereo);
    // Both stages mix half dry and half wet, so the dry path is compared too.
    for (auto* h : { &host, &stereoHost })
        h->set (cmn::ParamIds::dryWet, 0.5f);

    for (int hostChannels : { 1, 2 })
    {
        for (int index = 0; index < 10; ++index)
        {
            for (auto* h : { &host, &stereoHost })
            {
                h->set (cmn::ParamIds::osMode, (float) (index / 5));
                h->set (cmn::ParamIds::osFactor, (float) (index % 5));
            }
            // Both stages are prepared again for each setting so that they start from the same
            // state.
            prepare (blockSize);
            stereoStage.prepareToPlay (48000.0, blockSize);
            stereoWork.setSize (2, blockSize * 16);

            // The generator is seeded per setting and runs on across the six blocks. Its draws
            // must happen in the same order in both branches.
            juce::Random rng (index);
            for (int b = 0; b < 6; ++b)
            {
                juce::AudioBuffer<float> mono (hostChannels, blockSize), stereo (hostChannels, blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto left = rng.nextFloat() - 0.5f;
                    // With one host channel only one value is drawn, and the average is that
                    // value.
                    const auto right = hostChannels == 2 ? rng.nextFloat() - 0.5f : left;
                    mono.setSample (0, i, left);
                    if (hostChannels == 2)
                        mono.setSample (1, i, right);
                    const auto average = hostChannels == 2 ? (left + right) * 0.5f : left;
                    // The reference buffer gets the average on every channel, which is what mono
                    // mode must produce from the two separate channels.
                    for (int c = 0; c < hostChannels; ++c)
                        stereo.setSample (c, i, average);
                }
                run (mono);
                runStereo (stereo);
                for (int c = 0; c < hostChannels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_NEAR (mono.getSample (c, i), stereo.getSample (c, i), 1e-6f)
                            << hostChannels << " host channels, index " << index << ", block " << b << ", channel " << c << ", sample " << i;
            }
        }
    }
}

// A graph output that went non-finite leaves the oversampler's filters holding it; the
// stage's reset (after the failed safety check) must clear the oversampler the input mode
// uses, or every later block stays non-finite.
TEST_F (ChainIOStageTest, ResetClearsTheOversamplerOfEveryInputMode)
{
    host.set (cmn::ParamIds::osFactor, 2.0f); // 4x, minimum phase
    // Stereo, mono and left cover the two-channel path and two one-channel paths through the
    // oversampler.
    for (int mode : { (int) gsc::ChainIOStage::stereo, (int) gsc::ChainIOStage::mono, (int) gsc::ChainIOStage::left })
    {
        host.set (cmn::ParamIds::inMode, (float) mode);
        prepare (64);
        juce::AudioBuffer<float> buf (2, 64);
        buf.clear();
        bool switched = false;
        // processInput runs on silence only to obtain the block size for the work buffer.
        auto block = stage.processInput (buf, switched, nullptr);
        work.setSize ((int) block.getNumChannels(), (int) block.getNumSamples(), false, false, true);
        for (int c = 0; c < work.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (work.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), work.getNumSamples());
        stage.processOutput (work, buf, 0.0f);
        // The last sample still being NaN shows the filters hold the bad value to the end of the
        // block.
        ASSERT_TRUE (std::isnan (buf.getSample (0, 63))) << "mode " << mode;

        // After reset, three blocks of 0.25 must come out finite on both channels.
        stage.reset();
        for (int b = 0; b < 3; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buf.getWritePointer (c), 0.25f, 64);
            run (buf);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buf.getSample (c, i))) << "mode " << mode << ", block " << b;
        }
    }
}

TEST_F (ChainIOStageTest, IdentityGraphReturnsTheInput)
{
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::stereo);
    prepare (128);
    // A fixed seed gives four reproducible blocks with values in [-1, 1).
    juce::Random rng (7);
    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> buf (2, 128), original (2, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buf.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);
        original.makeCopyOf (buf);
        run (buf);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR (buf.getSample (c, i), original.getSample (c, i), 1e-5f) << b << "/" << c << "/" << i;
    }
}

TEST_F (ChainIOStageTest, DryAndWetAlignAtReportedLatencyForAllTenSettings)
{
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::stereo);
    for (int index = 0; index < 10; ++index)
    {
        host.set (cmn::ParamIds::osMode, (float) (index / 5));
        host.set (cmn::ParamIds::osFactor, (float) (index % 5));
        latencies.clear();
        int peaks[3] {};
        float heights[3] {};
        // A proportion of 0 is all dry, 1 is all wet and 0.5 is the even mix. All three must peak
        // at the same sample.
        const float proportions[] = { 0.0f, 1.0f, 0.5f };
        for (int k = 0; k < 3; ++k)
        {
            host.set (cmn::ParamIds::dryWet, proportions[k]);
            // Preparing for each proportion resets the stage and makes it report the latency
            // again. Only the last report is checked.
            prepare();
            const auto out = renderPulse (4);
            peaks[k] = peakPosition (out);
            heights[k] = out[(size_t) peaks[k]];
        }
        ASSERT_FALSE (latencies.empty());
        const auto latency = latencies.back();
        EXPECT_EQ (latency, stage.getLatency());
        // The dry path must be delayed by exactly the wet path's latency, or the peaks would
        // differ.
        EXPECT_EQ (peaks[0], pulseCentre + latency) << "dry, index " << index;
        EXPECT_EQ (peaks[1], pulseCentre + latency) << "wet, index " << index;
        EXPECT_EQ (peaks[2], pulseCentre + latency) << "mix, index " << index;
        EXPECT_NEAR (heights[2], 1.0f, 0.02f) << "the halves add up only when aligned, index " << index;
    }
}

TEST_F (ChainIOStageTest, EmptyGraphPassesHalfTheDelayedDryAtHalfMix)
{
    host.set (cmn::ParamIds::osFactor, 2.0f); // 4x, minimum phase
    host.set (cmn::ParamIds::dryWet, 0.5f);
    prepare();
    // The graph output is cleared, so only dry reaches the host. Two blocks of 256 give the 512
    // samples checked below.
    const auto out = renderPulse (2, 256, true);
    const auto latency = stage.getLatency();
    EXPECT_GT (latency, 0);
    for (int n = 0; n < 512; ++n)
        ASSERT_NEAR (out[(size_t) n], 0.5f * pulseAt (n - latency), 1e-6f) << n;
}

TEST_F (ChainIOStageTest, DryWetChangeRampsOverOneBlock)
{
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::stereo);
    prepare (100);
    juce::AudioBuffer<float> buf (2, 100);
    auto constantBlock = [&] { for (int c = 0; c < 2; ++c) juce::FloatVectorOperations::fill (buf.getWritePointer (c), 1.0f, 100); };

    constantBlock();
    run (buf, true);
    // The default is all wet, so with a silent graph the output is 0.
    EXPECT_FLOAT_EQ (buf.getSample (0, 50), 0.0f); // all wet, and the wet is silent

    // Switching to all dry ramps the dry gain linearly across the next block. On the constant 1
    // input, sample k reads k/100, so sample 50 reads 0.5 and sample 99 reads 0.99.
    host.set (cmn::ParamIds::dryWet, 0.0f);
    constantBlock();
    run (buf, true);
    for (int k : { 0, 25, 50, 99 })
        EXPECT_NEAR (buf.getSample (1, k), (float) k / 100.0f, 1e-5f) << k;

    // By the third block the ramp is over, and the dry level is 1 from the first sample.
    constantBlock();
    run (buf, true);
    EXPECT_FLOAT_EQ (buf.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (buf.getSample (0, 99), 1.0f);
}

TEST_F (ChainIOStageTest, FadersScaleTheOutput)
{
    host.set (cmn::ParamIds::inMode, (float) gsc::ChainIOStage::stereo);
    struct Case { float in, out, expected; };
    // Both faders at their 0 dB positions give unity. Input fully up gives +6 dB, which is
    // 10^(6/20) ≈ 1.9952623. Either fader at 0 silences the output.
    const Case cases[] = {
        { CommonParameterHost::zeroDbPosition(), CommonParameterHost::zeroDbPosition(), 1.0f },
        { 1.0f, CommonParameterHost::zeroDbPosition(), 1.9952623f },
        { CommonParameterHost::zeroDbPosition(), 0.0f, 0.0f },
        { 0.0f, CommonParameterHost::zeroDbPosition(), 0.0f },
    };
    for (const auto& c : cases)
    {
        host.set (cmn::ParamIds::inLevel, c.in);
        host.set (cmn::ParamIds::outLevel, c.out);
        prepare (64); // the gains jump to their targets
        juce::AudioBuffer<float> buf (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buf.getWritePointer (ch), 0.5f, 64);
        run (buf);
        // Sample 40 of the 0.5 input shows the combined gain.
        EXPECT_NEAR (buf.getSample (0, 40), 0.5f * c.expected, 1e-5f) << c.in << " " << c.out;
    }
}

TEST_F (ChainIOStageTest, SwitchReportsLatencyOnTheMessageThread)
{
    prepare (64);
    // The first prepare reports a latency of 0 at a factor of 1.
    EXPECT_EQ (latencies, std::vector<int> { 0 });
    EXPECT_EQ (stage.getOversamplingFactor(), 1);

    // Seen on the message thread: reported at once.
    host.set (cmn::ParamIds::osFactor, 2.0f);
    juce::AudioBuffer<float> buf (2, 64);
    buf.clear();
    bool switched = false;
    stage.processInput (buf, switched, nullptr);
    EXPECT_TRUE (switched);
    // osFactor 2 gives a factor of 4. The switch is taken in processInput and also sets switched.
    EXPECT_EQ (stage.getOversamplingFactor(), 4);
    ASSERT_EQ (latencies.size(), 2u);
    EXPECT_EQ (latencies[1], stage.getLatency());

    // Seen on another thread: posted, then reported by the message thread.
    host.set (cmn::ParamIds::osMode, 1.0f);
    // processInput called from a separate thread still switches, but the latency report waits for
    // the message thread.
    std::thread audio ([&] { stage.processInput (buf, switched, nullptr); });
    audio.join();
    EXPECT_TRUE (switched);
    EXPECT_EQ (latencies.size(), 2u);
    // Pumping messages delivers the posted report. At the same factor, osMode 1 must report more
    // latency than osMode 0.
    pumpMessagesUntil ([&] { return latencies.size() >= 3; });
    ASSERT_EQ (latencies.size(), 3u);
    EXPECT_EQ (latencies[2], stage.getLatency());
    EXPECT_GT (latencies[2], latencies[1]);
}

TEST_F (ChainIOStageTest, NotActiveBeforePrepare)
{
    EXPECT_FALSE (stage.isActive());
    EXPECT_EQ (stage.getOversamplingFactor(), 1);
    // The setting is not read before prepare, so the factor stays 1.
    host.set (cmn::ParamIds::osFactor, 3.0f);
    EXPECT_EQ (stage.getOversamplingFactor(), 1);
    prepare (32);
    EXPECT_TRUE (stage.isActive());
    // After prepare, osFactor 3 gives 8, matching the doubling seen with 2 giving 4.
    EXPECT_EQ (stage.getOversamplingFactor(), 8);
}
