/*
 * startTimer and stopTimer only set the interval; update then chooses the source. The source is
 * the owner's window's v-blank when there is a window, otherwise the fallback juce::Timer if that
 * is allowed. Hierarchy changes call update again, and the owner's deletion unhooks everything.
 */
#include "plugin_base/ui/VBlankTimer.h"

namespace kvb
{

VBlankTimer::VBlankTimer (juce::Component& o, std::function<void()> cb) : owner (&o), callback (std::move (cb))
{
    jassert (callback != nullptr);
    owner->addComponentListener (this);
}

VBlankTimer::~VBlankTimer()
{
    detachFromPeer();
    juce::Timer::stopTimer();
    if (owner != nullptr)
        owner->removeComponentListener (this);
}

void VBlankTimer::startTimer (int newIntervalMs)
{
    // Intervals below 1 become 1, so only stopTimer sets the interval to 0.
    intervalMs = juce::jmax (1, newIntervalMs);
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    update (false);
}

void VBlankTimer::stopTimer()
{
    intervalMs = 0;
    update (false);
}

void VBlankTimer::setFallsBackToTimer (bool shouldFallBack)
{
    fallsBackToTimer = shouldFallBack;
    update (false);
}

void VBlankTimer::onVBlank()
{
    // Due within a millisecond counts: v-blanks come on whole milliseconds of JUCE's timer.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // With a 16 ms interval and the last tick at 1000.0, a v-blank at 1015.2 fires, since 15.2 is
    // at least 15.
    if (intervalMs > 0 && now - lastTickMs >= intervalMs - 1.0)
    {
        lastTickMs = now;
        callback();
    }
}

void VBlankTimer::timerCallback()
{
    // The fallback also stamps the time, so a later switch to v-blanks measures from the last
    // tick.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    callback();
}

void VBlankTimer::componentParentHierarchyChanged (juce::Component&)
{
    update (true);
}

void VBlankTimer::componentBeingDeleted (juce::Component&)
{
    detachFromPeer();
    juce::Timer::stopTimer();
    // The owner is still valid during this callback; after it, `owner` is null and update chooses
    // no source.
    owner->removeComponentListener (this);
    owner = nullptr;
}

void VBlankTimer::detachFromPeer()
{
    // The window may already be gone, and isValidPeer keeps a deleted peer from being called.
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = nullptr;
}

void VBlankTimer::update (bool windowsChanged)
{
    auto* newPeer = intervalMs > 0 && owner != nullptr ? owner->getPeer() : nullptr;
    // After a change of windows always re-registered: a window made after another died may
    // sit at its address.
    if (newPeer != peer || windowsChanged)
    {
        detachFromPeer();
        peer = newPeer;
        if (peer != nullptr)
            peer->addVBlankListener (this);
    }

    // The fallback runs only off a window, with a live owner, while it is allowed.
    if (intervalMs > 0 && peer == nullptr && owner != nullptr && fallsBackToTimer)
    {
        // It restarts only when the interval differs, so calling update repeatedly does not reset
        // its phase.
        if (juce::Timer::getTimerInterval() != intervalMs)
            juce::Timer::startTimer (intervalMs);
    }
    else
    {
        // Stopped while riding v-blanks, after stopTimer, without an owner, or with the fallback
        // switched off.
        juce::Timer::stopTimer();
    }
}

} // namespace kvb
