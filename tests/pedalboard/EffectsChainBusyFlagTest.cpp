/*
 * Tests the busy flag that EffectsChain uses to keep edits and audio processing apart. After
 * prepareToPlay, the chain must have reported its latency, stored the rate and block size, found
 * the "bypass" parameter and left the flag free. While the flag is held, process must skip the
 * block without touching it or using up a pending block reset. A ScopedBusyLock taken on another
 * thread must wait until the audio thread lets go. A minimal AudioProcessor owns the parameter
 * tree the chain reads, and the fixture records every latency the chain reports through its
 * callback.
 */
#include <gtest/gtest.h>

#include "pedalboard/EffectsChain.h"
#include "plugin_base/BoolParameter.h"
#include "plugin_base/ParamUtils.h"

namespace
{
// The smallest processor that can own a parameter tree with a "bypass" switch.
struct TreeOwner : juce::AudioProcessor
{
    // The tree is built from makeLayout while the processor is constructed; nullptr gives it no
    // undo manager.
    TreeOwner() : tree (*this, nullptr, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        kvb::ParamUtils::ParameterList list;
        // The id must be "bypass", since the first test expects the chain to find a parameter with
        // exactly that id.
        kvb::ParamUtils::addBoolParameter (list, { "bypass", 100 }, "Bypass", false);
        // Move iterators hand the list's entries over to the layout instead of copying them.
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    // The overrides below are empty stubs that exist only to make the class concrete.
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

class EffectsChainBusyFlag : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so owner and latencies must come before chain,
    // which reads owner.tree and appends to latencies.
    TreeOwner owner;
    std::vector<int> latencies;
    // Every latency the chain reports is appended here, so the vector shows both the values and
    // how many reports were made.
    gsc::EffectsChain chain { owner.tree, [this] (int l) { latencies.push_back (l); } };
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
    // Counts the runs of the per-block callback handed to process, so a skipped block leaves it
    // unchanged.
    int callbacks = 0;

    void processOnce()
    {
        // The lambda stands in for the chain's processing and does nothing but count, so the
        // buffer changes only if process itself writes to it.
        chain.process (buffer, midi, [this] (juce::AudioBuffer<float>&) { ++callbacks; });
    }
};
} // namespace

TEST_F (EffectsChainBusyFlag, PrepareReportsLatencyAndFindsTheBypassParameter)
{
    chain.prepareToPlay (44100.0, 256);
    // A single report of 0 means prepare announced the latency exactly once.
    EXPECT_EQ (latencies, std::vector<int> { 0 });
    EXPECT_DOUBLE_EQ (chain.getSampleRate(), 44100.0);
    EXPECT_EQ (chain.getBlockSize(), 256);
    ASSERT_NE (chain.getBypassParameter(), nullptr);
    EXPECT_EQ (chain.getBypassParameter()->getParameterID(), "bypass");
    // tryLockBusy succeeds only if prepare released the flag; the following unlock leaves the
    // chain free again.
    EXPECT_TRUE (chain.tryLockBusy()) << "prepare must release the busy flag";
    chain.unlockBusy();
}

TEST_F (EffectsChainBusyFlag, ABusyChainLeavesTheBlockAndTheResetRequestAlone)
{
    chain.prepareToPlay (48000.0, 64);
    // A marked sample shows whether a skipped block was written to.
    buffer.setSample (0, 3, 0.25f);
    chain.requestBlockReset();

    // Holding the flag as an edit would forces the next process call to skip.
    chain.lockBusy();
    processOnce();
    EXPECT_EQ (callbacks, 0);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.25f);
    EXPECT_TRUE (chain.isBlockResetPending()) << "a skipped block must not swallow the reset";
    chain.unlockBusy();

    // Once the flag is released, the next block runs and consumes the reset.
    processOnce();
    EXPECT_EQ (callbacks, 1);
    EXPECT_FALSE (chain.isBlockResetPending());
}

TEST_F (EffectsChainBusyFlag, EditsWaitForTheAudioThread)
{
    chain.prepareToPlay (48000.0, 64);
    // The test thread holds the flag as the audio thread would while processing.
    ASSERT_TRUE (chain.tryLockBusy());
    std::atomic<bool> editDone { false };
    std::thread edit ([&] {
        // Constructing the lock must block until the flag is free, so editDone stays false while
        // the main thread holds it.
        gsc::EffectsChain::ScopedBusyLock lock (chain);
        editDone = true;
    });
    // The 20 ms pause gives the edit thread time to run; if the lock did not wait, editDone would
    // already be true.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (editDone.load());
    chain.unlockBusy();
    // Joining before the check guarantees the thread's write is visible.
    edit.join();
    EXPECT_TRUE (editDone.load());
}
