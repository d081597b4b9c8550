/*
 * Checks that a cmn::HostThreadLock is held only for a VST3 wrapper on a thread other than the
 * message thread, and that while it is held a message posted with callAsync waits. The hold lambda
 * takes the lock, records isHeld, posts a message that notes whether the holding flag was still
 * set, and then clears the flag. The main thread pumps the dispatch loop until both have happened.
 * Each LockCase names its wrapper, says whether hold runs on a worker, and gives the expected
 * isHeld result.
 */
#include "framework/audio/HostThreadLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct LockCase
{
    const char* name;
    juce::AudioProcessor::WrapperType wrapper;
    bool fromHostThread;
    bool held;
};

class HostThreadLockTest : public ::testing::TestWithParam<LockCase>
{
};

// The test's main thread is the message thread. A worker stands for the host's thread: while it
// holds the lock, a message it posts must wait; where it holds nothing, the message runs at once.
TEST_P (HostThreadLockTest, BlocksTheMessageThreadOnlyForAVst3HostThread)
{
    const auto& c = GetParam();
    std::atomic<bool> holding { false }, done { false }, held { false };
    std::atomic<int> ranWhileHeld { 0 }, ran { 0 };

    auto hold = [&]
    {
        const cmn::HostThreadLock lock (c.wrapper);
        held = lock.isHeld();
        holding = true;
        // The message counts a run while holding is still true; once holding is false, the count
        // stays 0.
        juce::MessageManager::callAsync ([&]
                                         {
                                             ranWhileHeld += holding ? 1 : 0;
                                             ++ran;
                                         });
        // The 150 ms sleep leaves the message thread time to run an unblocked message while
        // holding is still true, so an unheld lock shows up as ranWhileHeld 1.
        if (c.fromHostThread)
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
        holding = false;
        done = true;
    };

    std::thread worker;
    if (c.fromHostThread)
        worker = std::thread (hold);
    else
        hold();

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Pumps in 5 ms slices until hold has finished and the message has run, capped at 10 s so a
    // lock that never releases fails the test instead of hanging it.
    while ((! done || ran == 0) && std::chrono::steady_clock::now() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    if (worker.joinable())
        worker.join();

    EXPECT_EQ (held.load(), c.held);
    EXPECT_EQ (ran.load(), 1);
    // Vst3HostThread is held, so 0; Vst3MessageThread runs hold inline and clears holding before
    // any pumping, so 0; Vst2HostThread and StandaloneHostThread hold nothing, so the message runs
    // during the sleep, giving 1.
    EXPECT_EQ (ranWhileHeld.load(), c.held || ! c.fromHostThread ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P (Wrappers,
                          HostThreadLockTest,
                          ::testing::Values (LockCase { "Vst3HostThread", juce::AudioProcessor::wrapperType_VST3, true, true },
                                             LockCase { "Vst3MessageThread", juce::AudioProcessor::wrapperType_VST3, false, false },
                                             LockCase { "Vst2HostThread", juce::AudioProcessor::wrapperType_VST, true, false },
                                             LockCase { "StandaloneHostThread", juce::AudioProcessor::wrapperType_Standalone, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
