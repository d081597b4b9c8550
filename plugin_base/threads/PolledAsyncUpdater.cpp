#include "plugin_base/threads/PolledAsyncUpdater.h"

#include <mutex>
#include <vector>

namespace kvb
{

/** The process's one polling timer, alive while any updater is. */
class PolledAsyncUpdater::Poller : private juce::Timer,
                                   public std::enable_shared_from_this<PolledAsyncUpdater::Poller>
{
public:
    ~Poller() override { stopTimer(); }

    void add (PolledAsyncUpdater* u)
    {
        const juce::ScopedLock sl (lock);
        updaters.push_back (u);
    }

    void remove (PolledAsyncUpdater* u)
    {
        const juce::ScopedLock sl (lock);
        for (size_t i = 0; i < updaters.size(); ++i)
            if (updaters[i] == u)
            {
                updaters.erase (updaters.begin() + (std::ptrdiff_t) i);
                // A handler that deletes updaters must not make the running poll skip one.
                if (i < next)
                    --next;
                break;
            }
    }

    static std::shared_ptr<Poller> getShared() { return find (true); }
    static std::shared_ptr<Poller> getExisting() { return find (false); }
    int getInterval() const { return getTimerInterval(); }

    void timerCallback() override
    {
        const auto handled = poll();
        // Fast while triggers come; after a quiet spell a slow poll, the first trigger after it
        // waits at most idlePollIntervalMs. While windows pulse the poll, this timer only
        // watches that they still do.
        const auto pulsed = juce::Time::getMillisecondCounter() - lastPulseMs < (juce::uint32) pulseLapseMs;
        quietPolls = handled ? 0 : quietPolls + 1;
        const auto interval = pulsed ? pulsedPollIntervalMs
                            : quietPolls * pollIntervalMs >= idleAfterMs ? idlePollIntervalMs
                                                                       : pollIntervalMs;
        if (interval != getTimerInterval())
            startTimer (interval);
    }

    void pulse()
    {
        lastPulseMs = juce::Time::getMillisecondCounter();
        quietPolls = 0;
        if (getTimerInterval() != pulsedPollIntervalMs)
            startTimer (pulsedPollIntervalMs);
        poll();
    }

    /** Runs every waiting handler; says whether any ran. */
    bool poll()
    {
        // A handler may delete the last updater, and with it this poller: it lives on until
        // the poll ends. The lock is re-entrant: a handler may create or delete updaters. No
        // throwing form here: an exception out of a timer ends a plug-in's message thread.
        const auto self = weak_from_this().lock();
        if (self == nullptr)
            return false;
        const juce::ScopedLock sl (lock);
        bool handled = false;
        for (next = 0; next < updaters.size();)
            handled = updaters[next++]->handleUpdateNowIfNeeded() || handled;
        return handled;
    }

private:
    static std::shared_ptr<Poller> find (bool create)
    {
        static std::mutex m;
        static std::weak_ptr<Poller> shared;
        const std::lock_guard<std::mutex> guard (m);
        auto p = shared.lock();
        if (p == nullptr && create)
        {
            p = std::make_shared<Poller>();
            shared = p;
            // Only now, with the owner complete: a plug-in is often made on a host thread while
            // the message thread runs, and a poll that came first would find no owner.
            p->startTimer (pollIntervalMs);
        }
        return p;
    }

    juce::CriticalSection lock;
    std::vector<PolledAsyncUpdater*> updaters;
    size_t next = 0;
    int quietPolls = 0;
    juce::uint32 lastPulseMs = 0;
};

PolledAsyncUpdater::PolledAsyncUpdater() : poller (Poller::getShared())
{
    poller->add (this);
}

PolledAsyncUpdater::~PolledAsyncUpdater()
{
    cancelPendingUpdate();
    poller->remove (this);
}

void PolledAsyncUpdater::handleAllPendingUpdates()
{
    Poller::getShared()->poll();
}

void PolledAsyncUpdater::pulse()
{
    if (auto p = Poller::getExisting())
        p->pulse();
}

int PolledAsyncUpdater::getOwnPollIntervalMs()
{
    auto p = Poller::getExisting();
    return p != nullptr ? p->getInterval() : 0;
}

bool PolledAsyncUpdater::handleUpdateNowIfNeeded()
{
    if (! pending.exchange (false, std::memory_order_acq_rel))
        return false;
    handleAsyncUpdate();
    return true;
}

} // namespace kvb
