#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace kvb
{

/** An asynchronous updater whose trigger never posts a message: it only raises a flag that
    lives in the object, which one timer shared by every updater of the process polls on the
    message thread (every pollIntervalMs while triggers come, every idlePollIntervalMs once none
    has come for idleAfterMs: an idle editor then costs the process few timer wake-ups). juce::AsyncUpdater posts a message when none is
    pending, and posting allocates, so the audio thread must not use it; this one it may.

    triggerAsyncUpdate: any thread, real-time safe (one atomic store). handleAsyncUpdate runs
    on the message thread, once for any number of triggers since the last run. Construct and
    destroy on the message thread, or where no handler can run meanwhile. */
class PolledAsyncUpdater
{
public:
    static constexpr int pollIntervalMs = 5;
    static constexpr int idlePollIntervalMs = 50;
    static constexpr int idleAfterMs = 500;
    /** While pulses come (see pulse()), the shared timer only checks every this often that
        they still do, and takes over again once none has come for pulseLapseMs. */
    static constexpr int pulsedPollIntervalMs = 250;
    static constexpr int pulseLapseMs = 100;

    PolledAsyncUpdater();
    virtual ~PolledAsyncUpdater();

    virtual void handleAsyncUpdate() = 0;

    /** Any thread, never blocks or allocates. */
    void triggerAsyncUpdate() noexcept { pending.store (true, std::memory_order_release); }
    /** Any thread: forgets a trigger that has not been handled yet. */
    void cancelPendingUpdate() noexcept { pending.store (false, std::memory_order_release); }
    bool isUpdatePending() const noexcept { return pending.load (std::memory_order_acquire); }
    /** Message thread: runs the handler now when a trigger is waiting; says whether it ran. */
    bool handleUpdateNowIfNeeded();
    /** Message thread: runs every updater's waiting handler now, as the next poll would. */
    static void handleAllPendingUpdates();
    /** Message thread: polls now, in place of the shared timer. A window calls this from its
        v-blank callbacks, which come anyway: the poll then costs no wake-up of its own. */
    static void pulse();
    /** The shared timer's interval now (0 without any updater); for tests. */
    static int getOwnPollIntervalMs();

    class Poller;

private:
    std::atomic<bool> pending { false };
    std::shared_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (PolledAsyncUpdater)
};

} // namespace kvb
