/*
 * Checks kvb::DeferredAction: work posted from another thread runs later on the message thread,
 * once each and in order. Work still queued is destroyed with the object, and the queue takes more
 * than its constructed capacity.
 */
#include "plugin_base/ui/DeferredAction.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Pumps for a fixed time, unlike pumpMessagesUntil, so late or repeated runs would show up.
void pumpMessagesFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (DeferredAction, WorkerPostsRunOnceEachInOrderOnTheMessageThread)
{
    kvb::DeferredAction action (32);
    std::vector<int> order;
    std::vector<bool> onMessageThread;

    std::thread worker ([&] {
        for (int i = 0; i < 3; ++i)
            action.post ([&, i] {
                order.push_back (i);
                onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
            });
    });
    worker.join();
    EXPECT_TRUE (order.empty()); // nothing runs on the posting thread

    pumpMessagesUntil ([&] { return order.size() >= 3; });
    pumpMessagesFor (30); // and nothing runs twice

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (onMessageThread, (std::vector<bool> { true, true, true }));
}

TEST (DeferredAction, QueuedWorkIsDroppedWithTheObject)
{
    int calls = 0;
    auto token = std::make_shared<int> (0);
    std::weak_ptr<int> watch = token;
    {
        kvb::DeferredAction action (4);
        // The token is moved into the lambda, which then holds its only strong reference.
        action.post ([&calls, t = std::move (token)] { ++calls; });
    }
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (watch.expired()); // captured state destroyed
}

TEST (DeferredAction, QueueGrowsPastItsCapacityAndTryPostNeverBlocks)
{
    kvb::DeferredAction action (2);
    int calls = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (action.post ([&] { ++calls; }));
    int tried = 0;
    for (int i = 0; i < 100; ++i)
        tried += action.tryPost ([&] { ++calls; }) ? 1 : 0;

    // runPending runs the queued work on the calling thread, without the message loop.
    action.runPending();
    EXPECT_EQ (calls, 100 + tried);
    action.runPending(); // nothing pending: returns at once
    EXPECT_EQ (calls, 100 + tried);
}
