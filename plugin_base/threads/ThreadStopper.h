#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{
/** Ends a juce::Thread of ours the only way that cannot take the host down: asks it to leave,
    wakes it, and waits for it as long as it takes. juce::Thread::stopThread with a timeout
    kills a thread that misses it, and a thread killed inside C++ code aborts the process
    ("terminate called without an active exception"). So every thread stopped this way must
    look at threadShouldExit often and must not sit in a call that can block for long; one that
    can (storage, network) is built to be left running instead (see kvb::PresetFolderIndex).
    Any thread but the one being stopped. */
class ThreadStopper
{
public:
    static void stop (juce::Thread& thread);

private:
    ThreadStopper() = delete;
};
} // namespace kvb
