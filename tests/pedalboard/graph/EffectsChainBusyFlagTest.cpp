/*
 * Tests the chain's busy flag, which keeps edits and audio processing apart. The fixture builds a
 * chain on its owner's tree, records each latency it reports, and counts the callbacks made by one
 * process call. The tests show that prepare leaves the flag free, that process skips the whole
 * block while the flag is held (no callback, buffer untouched, a pending reset kept for later),
 * and that a scoped lock taken on another thread waits until the flag is released.
 */
#include <gtest/gtest.h>

#include "pedalboard/graph/ChainFixture.h"
#include "pedalboard/graph/EffectsChain.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/ParamUtils.h"

namespace
{
class EffectsChainBusyFlag : public ::testing::Test
{
protected:
    ChainOwner owner;
    std::vector<int> latencies;
    // Members initialise in declaration order, so the chain is built after the owner and the
    // latency list it refers to.
    gsc::EffectsChain chain { owner.tree, [this] (int l) { latencies.push_back (l); } };
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
    int callbacks = 0;

    void processOnce()
    {
        // The callback receives the buffer and, in the busy test, counts only the blocks that were
        // actually processed.
        chain.process (buffer, midi, [this] (juce::AudioBuffer<float>&) { ++callbacks; });
    }
};
} // namespace

TEST_F (EffectsChainBusyFlag, PrepareReportsLatencyAndFindsTheBypassParameter)
{
    chain.prepareToPlay (44100.0, 256);
    EXPECT_EQ (latencies, std::vector<int> { 0 });
    EXPECT_DOUBLE_EQ (chain.getSampleRate(), 44100.0);
    EXPECT_EQ (chain.getBlockSize(), 256);
    ASSERT_NE (chain.getBypassParameter(), nullptr);
    EXPECT_EQ (chain.getBypassParameter()->getParameterID(), "bypass");
    EXPECT_TRUE (chain.tryLockBusy()) << "prepare must release the busy flag";
    chain.unlockBusy();
}

TEST_F (EffectsChainBusyFlag, ABusyChainLeavesTheBlockAndTheResetRequestAlone)
{
    chain.prepareToPlay (48000.0, 64);
    buffer.setSample (0, 3, 0.25f);
    chain.requestBlockReset();

    // Holding the flag here stands in for an edit in progress when the audio block arrives.
    chain.lockBusy();
    processOnce();
    EXPECT_EQ (callbacks, 0);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.25f);
    // The reset stays pending after the skipped block and is consumed by the next processed one.
    EXPECT_TRUE (chain.isBlockResetPending()) << "a skipped block must not swallow the reset";
    chain.unlockBusy();

    processOnce();
    EXPECT_EQ (callbacks, 1);
    EXPECT_FALSE (chain.isBlockResetPending());
}

TEST_F (EffectsChainBusyFlag, EditsWaitForTheAudioThread)
{
    chain.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (chain.tryLockBusy());
    std::atomic<bool> editDone { false };
    std::thread edit ([&] {
        gsc::EffectsChain::ScopedBusyLock lock (chain);
        editDone = true;
    });
    // The 20 ms pause gives the edit thread time to run; a flag still false afterwards shows the
    // scoped lock is waiting on the held flag.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (editDone.load());
    chain.unlockBusy();
    edit.join();
    EXPECT_TRUE (editDone.load());
}
