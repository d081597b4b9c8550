#pragma once

#include <concurrentqueue/concurrentqueue.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include "plugin_base/threads/PolledAsyncUpdater.h"

namespace kvb
{

/** Moves work from any thread to the message thread: a poster enqueues a small
    callable into a lock-free queue and raises a flag; the process's shared poll
    (PolledAsyncUpdater) runs what is queued on the message thread, in each
    poster's order, so an idle object costs no timer of its own. Work still
    queued when the object dies is dropped without being called. */
class DeferredAction : private PolledAsyncUpdater
{
public:
    using Callable = juce::dsp::FixedSizeFunction<256, void()>;

    explicit DeferredAction (int capacity);

    /** Any thread. May grow the queue (allocate) when it is full; use tryPost on
        the audio thread. Returns false when the callable was dropped. */
    bool post (Callable callable);

    /** Any thread, real-time safe once this thread has posted before: never
        grows the queue, drops the callable (returning false) when it is full. */
    bool tryPost (Callable callable);

    /** Message thread: runs everything queued now, as the poll would. */
    void runPending() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;

    moodycamel::ConcurrentQueue<Callable> queue;
    moodycamel::ConsumerToken consumer;
};

} // namespace kvb
