/*
 * Posters enqueue callables and raise the polled flag; the message-thread handler drains the queue
 * with one consumer token.
 */
#include "plugin_base/ui/DeferredAction.h"

namespace kvb
{

// A capacity below 1 becomes 1.
DeferredAction::DeferredAction (int capacity)
    : queue ((size_t) juce::jmax (capacity, 1)),
      consumer (queue)
{
}

bool DeferredAction::post (Callable callable)
{
    const bool queued = queue.enqueue (std::move (callable));
    triggerAsyncUpdate();
    return queued;
}

bool DeferredAction::tryPost (Callable callable)
{
    const bool queued = queue.try_enqueue (std::move (callable));
    triggerAsyncUpdate();
    return queued;
}

void DeferredAction::handleAsyncUpdate()
{
    Callable next;
    while (queue.try_dequeue (consumer, next))
    {
        // Each callable is destroyed once it has run; empty ones are skipped.
        auto run = std::move (next);
        next = nullptr;
        if (run)
            run();
    }
}

} // namespace kvb
