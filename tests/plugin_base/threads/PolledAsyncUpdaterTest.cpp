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
