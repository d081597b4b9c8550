#include "plugin_base/threads/PolledAsyncUpdater.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace
{
struct CountingUpdater : kvb::PolledAsyncUpdater
{
    std::function<void()> onUpdate;
    int runs = 0;
    bool onMessageThread = true;
    void handleAsyncUpdate() override
    {
        ++runs;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (onUpdate)
            onUpdate();
    }
};
} // namespace

// Many triggers from another thread run the handler once, on the message thread; so does one
// that comes after the poll has slowed down for want of triggers.
TEST (PolledAsyncUpdater, TriggersFromAnyThreadRunOnceOnTheMessageThreadAlsoAfterAQuietSpell)
{
    CountingUpdater u;
    std::thread worker ([&] {
        for (int i = 0; i < 1000; ++i)
            u.triggerAsyncUpdate();
    });
    worker.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return u.runs > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (u.runs, 1);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (kvb::PolledAsyncUpdater::idleAfterMs + 100);
    std::thread late ([&] { u.triggerAsyncUpdate(); });
    late.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return u.runs == 2; }));
    EXPECT_TRUE (u.onMessageThread);
}

// A handler that deletes another updater, waiting or not, must not make the poll skip or touch it.
TEST (PolledAsyncUpdater, AHandlerMayDeleteOtherUpdatersDuringThePoll)
{
    auto first = std::make_unique<CountingUpdater>();
    auto second = std::make_unique<CountingUpdater>();
    auto third = std::make_unique<CountingUpdater>();
    first->onUpdate = [&] { second.reset(); };
    for (auto* u : { first.get(), second.get(), third.get() })
        u->triggerAsyncUpdate();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return third->runs > 0; }));
    EXPECT_EQ (first->runs, 1);
    EXPECT_EQ (second, nullptr);
}

// While a window pulses the poll, a trigger is handled by the pulse and the shared timer only
// watches; once the pulses stop, the timer polls again by itself.
TEST (PolledAsyncUpdater, PulsesStandInForTheTimerUntilTheyStop)
{
    using kvb::PolledAsyncUpdater;
    CountingUpdater u;
    EXPECT_NE (PolledAsyncUpdater::getOwnPollIntervalMs(), PolledAsyncUpdater::pulsedPollIntervalMs);

    u.triggerAsyncUpdate();
    PolledAsyncUpdater::pulse();
    EXPECT_EQ (u.runs, 1);
    EXPECT_EQ (PolledAsyncUpdater::getOwnPollIntervalMs(), PolledAsyncUpdater::pulsedPollIntervalMs);

    // Pulses keep coming: the timer stays a watchdog.
    ASSERT_FALSE (pumpMessagesUntil ([&]
                                     {
                                         PolledAsyncUpdater::pulse();
                                         return PolledAsyncUpdater::getOwnPollIntervalMs() != PolledAsyncUpdater::pulsedPollIntervalMs;
                                     },
                                     3 * PolledAsyncUpdater::pulsedPollIntervalMs));

    // No more pulses: within a watchdog tick or two the timer takes over, and a trigger from
    // another thread runs without any pulse.
    ASSERT_TRUE (pumpMessagesUntil ([] { return PolledAsyncUpdater::getOwnPollIntervalMs() != PolledAsyncUpdater::pulsedPollIntervalMs; }));
    std::thread ([&] { u.triggerAsyncUpdate(); }).join();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return u.runs == 2; }));
}

// A pulse with no updater alive does nothing (and makes no poller).
TEST (PolledAsyncUpdater, APulseWithoutUpdatersIsHarmless)
{
    kvb::PolledAsyncUpdater::pulse();
    EXPECT_EQ (kvb::PolledAsyncUpdater::getOwnPollIntervalMs(), 0);
}
