#pragma once

#include <juce_events/juce_events.h>

/** Runs the message loop until done() holds or timeoutMs have passed, and returns done().
    For waits on timers and posted work: a loaded machine (two cores, sanitizers) stretches
    their delay far beyond what a fixed pump allows. */
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
