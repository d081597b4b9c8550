#include "plugin_base/ui/DeferredAction.h"

namespace kvb
{

DeferredAction::DeferredAction (int capacity)
    : queue ((size_t) juce::jmax (capacity, 1)),
      consumer (queue)
{
    startTimer (10);
}

DeferredAction::~DeferredAction()
{
    stopTimer();
}

bool DeferredAction::post (Callable callable)
{
    const bool queued = queue.enqueue (std::move (callable));
    pending.store (true);
    return queued;
}

bool DeferredAction::tryPost (Callable callable)
{
    const bool queued = queue.try_enqueue (std::move (callable));
    pending.store (true);
    return queued;
}

void DeferredAction::timerCallback()
{
    bool expected = true;
    if (! pending.compare_exchange_strong (expected, false))
        return;

    Callable next;
    while (queue.try_dequeue (consumer, next))
    {
        auto run = std::move (next);
        next = nullptr;
        if (run)
            run();
    }
}

} // namespace kvb
