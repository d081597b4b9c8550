/*
 * Drives the plug-in processor's audio path through a test subclass whose hooks count calls and
 * can run a callback from inside prepare, release, reset and process. SetUp switches bypass on, so
 * processBlock passes its input through. That lets the tests observe the output safety check, the
 * play-head tempo, the dry delay of the bypassed path, the meters and the analysers directly.
 * Several tests run blocks on a second thread while another call is inside a hook. They check that
 * a block arriving during prepare, release or reset returns silence without running, and that
 * prepare waits for a block already in progress. They also check that nested calls made from
 * inside a prepare are served.
 */
#include <gtest/gtest.h>

#include "framework/audio/PluginProcessor.h"
#include "pedalboard/processor/ProcessorParts.h"
#include "pedalboard/graph/EffectsChain.h"
#include "support/MinimalProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <utility>

namespace
{
// Counts every hook call and runs an optional callback inside it. The counters are atomic because
// in several tests audio-thread blocks update them while the test thread reads them.
class TestProcessor : public cmn::PluginProcessor
{
public:
    TestProcessor() : cmn::PluginProcessor (gsc::makeProcessorParts()) {}
    void prepareHook (double, int) override
    {
        ++prepareHooks;
        if (onPrepare)
            onPrepare();
    }
    void releaseHook() override
    {
        ++releaseHooks;
        if (onRelease)
            onRelease();
    }
    void resetHook() override
    {
        if (onReset)
            onReset();
    }
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        ++processHooks;
        if (onProcess)
            onProcess();
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    std::atomic<int> prepareHooks { 0 }, releaseHooks { 0 }, processHooks { 0 };
    // Run inside the hooks, where the audio path is shut to other threads.
    std::function<void()> onPrepare, onRelease, onReset, onProcess;
};

// Reports a tempo only when one was given; otherwise the position it returns carries no bpm.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    explicit FakePlayHead (std::optional<double> b) : bpm (b) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

class ProcessorAudioPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts prepared at 48000 Hz with 64-sample blocks, and TearDown releases.
        processor.prepareToPlay (sampleRate, blockSize);
        // With "bypass" on, the chain hands the host's input on untouched whatever its graph
        // holds, so the values below reach the safety check as written.
        auto* bypass = processor.getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
    }

    void TearDown() override { processor.releaseResources(); }

    // Builds a test block: a 0.5-amplitude sine on the left and its inverse on the right, with
    // sample `at` of each channel overwritten. For example, block (100.0f, 0.0f) puts 100 at left
    // sample 5 and 0 at right sample 5, while every other sample stays within ±0.5.
    juce::AudioBuffer<float> block (float left, float right, int at = 5) const
    {
        juce::AudioBuffer<float> b (2, blockSize);
        b.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            b.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
            b.setSample (1, i, -0.5f * std::sin (0.1f * (float) i));
        }
        b.setSample (0, at, left);
        b.setSample (1, at, right);
        return b;
    }

    TestProcessor processor;
    juce::MidiBuffer midi;
};

// True only when every sample of every channel is exactly 0; a buffer with no channels counts as
// silent.
bool isSilent (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (ch, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST_F (ProcessorAudioPath, SafetyCheckSilencesRunawayOrInvalidBlocks)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float left, right;
        bool passes;
    };
    // The pair 99.9 and 100.0 brackets the limit: a peak of 100 of either sign in either channel
    // fails, as do infinities and a single NaN.
    const Case cases[] = {
        { "peak 99.9", 99.9f, 0.0f, true },
        { "peak -99.9", 0.0f, -99.9f, true },
        { "peak 100.0", 100.0f, 0.0f, false },
        { "peak -100.0 in the right channel", 0.0f, -100.0f, false },
        { "+inf", inf, 0.0f, false },
        { "-inf in the right channel", 0.0f, -inf, false },
        { "one NaN in the left channel", nan, 0.0f, false },
        { "one NaN in the right channel", 0.0f, nan, false },
    };

    for (const auto& c : cases)
    {
        auto buffer = block (c.left, c.right);
        // A second copy of the same block is kept because processBlock overwrites `buffer` in
        // place.
        const auto input = block (c.left, c.right);
        processor.processBlock (buffer, midi);

        if (c.passes)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << c.what;
            // A passing block must not request a reset of the graph's blocks.
            EXPECT_FALSE (processor.getEffectsChain()->isBlockResetPending()) << c.what;
        }
        else
        {
            EXPECT_TRUE (isSilent (buffer)) << c.what;
            EXPECT_TRUE (processor.getEffectsChain()->isBlockResetPending()) << c.what << ": the graph's blocks must be reset too";
            // The next block honours the reset request.
            auto clean = block (0.0f, 0.0f);
            processor.processBlock (clean, midi);
            EXPECT_FALSE (processor.getEffectsChain()->isBlockResetPending()) << c.what;
        }
    }
    // The hook ran at least once, so the passing blocks above went through the processing path
    // rather than being skipped.
    EXPECT_GT (processor.processHooks, 0);
}

TEST_F (ProcessorAudioPath, BufferWithoutChannelsPasses)
{
    // Zero channels but 64 samples: there is nothing to check, and the check must neither fail nor
    // request a reset.
    juce::AudioBuffer<float> empty (0, blockSize);
    processor.processBlock (empty, midi);
    EXPECT_FALSE (processor.getEffectsChain()->isBlockResetPending());
}

TEST_F (ProcessorAudioPath, TempoComesFromThePlayHeadOrDefaultsTo120)
{
    auto buffer = block (0.0f, 0.0f);
    auto& tempo = processor.getEffectsChain()->getHostTempo();

    // Without a play head the tempo falls back to 120. A play head that reports no bpm does the
    // same, while a reported 90 is passed on unchanged.
    processor.setPlayHead (nullptr);
    processor.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (tempo.load(), 120.0);

    FakePlayHead ninety (90.0);
    processor.setPlayHead (&ninety);
    processor.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (tempo.load(), 90.0);

    FakePlayHead noTempo (std::nullopt);
    processor.setPlayHead (&noTempo);
    processor.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (tempo.load(), 120.0);
    processor.setPlayHead (nullptr);
}

TEST_F (ProcessorAudioPath, BypassedPathContinuesTheDryDelayAtTheReportedLatency)
{
    constexpr int latency = 100;
    LatencyListener listener;
    processor.addListener (&listener);
    // The same latency is reported twice; the second report changes nothing, so the listener sees
    // one change.
    processor.onChainLatencyChanged (latency);
    processor.onChainLatencyChanged (latency);
    processor.removeListener (&listener);
    EXPECT_EQ (processor.getLatencySamples(), latency);
    EXPECT_EQ (listener.latencyChanges, 1) << "the host is told once";

    // An impulse at sample 10 of a processed block, then the host switches to its bypassed path:
    // the impulse leaves the bypassed path `latency` samples later, with nothing lost between.
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 10, -1.0f);
    // The processed block covers absolute samples 0 to 63, so the impulse at 10 is due out at 10 +
    // 100 = 110.
    processor.processBlock (buffer, midi);

    std::vector<float> left, right;
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        if (b == 2)
            buffer.setSample (0, 7, 0.5f); // a second impulse, entering the bypassed path itself
        processor.processBlockBypassed (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    // Sample k of `left` is absolute sample blockSize + k.
    const int first = 10 + latency - blockSize;
    // Bypassed block b = 2 starts at absolute sample 64 + 2·64 = 192, so its impulse at 7 sits at
    // 199 and leaves at 299, which is index 299 - 64 = 235. It is left-only, so the right channel
    // stays 0 there.
    const int second = 2 * blockSize + 7 + latency;
    for (int k = 0; k < (int) left.size(); ++k)
    {
        const float expectedLeft = k == first ? 1.0f : (k == second ? 0.5f : 0.0f);
        const float expectedRight = k == first ? -1.0f : 0.0f;
        ASSERT_EQ (left[(size_t) k], expectedLeft) << "sample " << k;
        ASSERT_EQ (right[(size_t) k], expectedRight) << "sample " << k;
    }
}

TEST_F (ProcessorAudioPath, LatencyBeyondTheDelayLineIsClampedNotOverrun)
{
    // 5000 is reported to the host as is, but the dry delay is held at 1024 samples, and the
    // bypassed block that follows runs with the held value.
    processor.onChainLatencyChanged (5000);
    EXPECT_EQ (processor.getLatencySamples(), 5000);
    EXPECT_EQ (processor.getDryDelaySamples(), 1024);
    auto buffer = block (0.0f, 0.0f);
    processor.processBlockBypassed (buffer, midi);
    processor.onChainLatencyChanged (0);
    EXPECT_EQ (processor.getDryDelaySamples(), 0);
}

TEST_F (ProcessorAudioPath, PrepareAndReleaseDriveHooksMetersAndAnalysers)
{
    EXPECT_EQ (processor.prepareHooks, 1);
    EXPECT_DOUBLE_EQ (processor.getPreparedSampleRate(), sampleRate);
    EXPECT_EQ (processor.getPreparedBlockSize(), blockSize);
    EXPECT_TRUE (processor.getInputAnalyser()->isThreadRunning());
    EXPECT_TRUE (processor.getOutputAnalyser()->isThreadRunning());
    EXPECT_EQ (processor.getInputAnalyser()->getThreadName(), "analyzer");

    auto buffer = block (0.5f, 0.25f);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.getOutputMeter()->getLastLevelDb(), -100.0f) << "no display: the block is not measured";

    // Meters measure only with a display attached or when told to measure without one; this turns
    // on the latter for both meters.
    processor.getInputMeter()->setMeasuresWithoutClients (true);
    processor.getOutputMeter()->setMeasuresWithoutClients (true);
    buffer = block (0.5f, 0.25f);
    processor.processBlock (buffer, midi);
    // The left peak is 0.5, so the output level is 20·log10(0.5) ≈ -6.02 dB.
    EXPECT_NEAR (processor.getOutputMeter()->getLastLevelDb(), 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_GT (processor.getInputMeter()->getLastLevelDb(), -96.0f) << "the chain feeds the input meter";

    // Release stops both analyser threads and drops both meters back to -100 dB.
    processor.releaseResources();
    EXPECT_EQ (processor.releaseHooks, 1);
    EXPECT_FALSE (processor.getInputAnalyser()->isThreadRunning());
    EXPECT_FALSE (processor.getOutputAnalyser()->isThreadRunning());
    EXPECT_FLOAT_EQ (processor.getInputMeter()->getLastLevelDb(), -100.0f);
    EXPECT_FLOAT_EQ (processor.getOutputMeter()->getLastLevelDb(), -100.0f);
}

TEST_F (ProcessorAudioPath, ABlockThatMeetsAPrepareReleaseOrResetIsSilence)
{
    // A host's audio thread runs a block while another of its threads is inside the call; the
    // block must not touch what the call rebuilds, and leaves silence.
    struct Row
    {
        const char* call;
        // A reference to the processor's own callback, so assigning row.hook installs the hook on
        // the processor.
        std::function<void()>& hook;
        std::function<void()> run;
    };
    Row rows[] = {
        { "prepare", processor.onPrepare, [this] { processor.prepareToPlay (96000.0, 2 * blockSize); } },
        { "release", processor.onRelease, [this] { processor.releaseResources(); } },
        { "reset", processor.onReset, [this] { processor.reset(); } },
    };
    for (auto& row : rows)
    {
        juce::AudioBuffer<float> processed, bypassed;
        const int hooksBefore = processor.processHooks;
        // The hook runs inside the call under test, spawns an audio thread and joins it. If a
        // block waited for the call to finish, this would deadlock, so the block has to return at
        // once with silence.
        row.hook = [&]
        {
            std::thread audio ([&]
                               {
                                   processed = block (0.5f, 0.25f);
                                   processor.processBlock (processed, midi);
                                   bypassed = block (0.5f, 0.25f);
                                   processor.processBlockBypassed (bypassed, midi);
                               });
            audio.join();
        };
        row.run();
        // Cleared before the next row, so later calls do not spawn threads.
        row.hook = nullptr;

        EXPECT_TRUE (isSilent (processed)) << row.call;
        EXPECT_TRUE (isSilent (bypassed)) << row.call;
        EXPECT_EQ (processor.processHooks, hooksBefore) << row.call << ": the block must not have run";

        // Once the call is over, blocks run again ("bypass" is on: the input comes back).
        auto after = block (0.5f, 0.25f);
        processor.processBlock (after, midi);
        EXPECT_EQ (after.getSample (0, 5), 0.5f) << row.call;
        // Restores the fixture's prepared state, since release leaves the processor unprepared and
        // the prepare row changed the rate and block size.
        processor.prepareToPlay (sampleRate, blockSize);
    }
}

TEST_F (ProcessorAudioPath, APrepareWaitsForTheBlockInProgress)
{
    std::promise<void> inBlock, mayFinish;
    auto finish = mayFinish.get_future().share();
    std::atomic<bool> holdOne { true };
    // Only the first processed block holds: it signals that it has entered, then waits for
    // mayFinish. The exchange lets every later block through untouched.
    processor.onProcess = [&, finish]
    {
        if (! holdOne.exchange (false))
            return;
        inBlock.set_value();
        finish.wait();
    };
    std::thread audio ([this]
                       {
                           auto b = block (0.5f, 0.25f);
                           processor.processBlock (b, midi);
                       });
    inBlock.get_future().wait();

    const int before = processor.prepareHooks;
    // The prepare starts on another thread while the block is held; 20 ms later its hook must
    // still not have run.
    std::thread host ([this] { processor.prepareToPlay (44100.0, blockSize); });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (processor.prepareHooks, before) << "the prepare ran while a block was in progress";

    // Releasing the held block lets the prepare go through, giving one more hook call and the new
    // rate.
    mayFinish.set_value();
    audio.join();
    host.join();
    EXPECT_EQ (processor.prepareHooks, before + 1);
    EXPECT_DOUBLE_EQ (processor.getPreparedSampleRate(), 44100.0);
}

TEST_F (ProcessorAudioPath, AHostThatReleasesOrResetsInsideAPrepareIsServed)
{
    // Hosts may answer the latency report a prepare makes by calling back on the same stack.
    bool answered = false;
    // Only the first call, flagged by exchange, re-enters with release, reset and prepare on the
    // same stack as the outer prepare.
    processor.onPrepare = [this, &answered]
    {
        if (std::exchange (answered, true))
            return;
        processor.releaseResources();
        processor.reset();
        processor.prepareToPlay (sampleRate, blockSize);
    };
    processor.prepareToPlay (sampleRate, blockSize);
    // SetUp's prepare, the outer prepare and the nested one make 3 prepare hooks; the nested
    // release makes 1 release hook.
    EXPECT_EQ (processor.prepareHooks, 3);
    EXPECT_EQ (processor.releaseHooks, 1);

    // A block on another thread after all this still passes the input through, so the nested calls
    // left the path open.
    std::thread audio ([this]
                       {
                           auto b = block (0.5f, 0.25f);
                           processor.processBlock (b, midi);
                           EXPECT_EQ (b.getSample (0, 5), 0.5f) << "the audio path stayed shut";
                       });
    audio.join();
}
