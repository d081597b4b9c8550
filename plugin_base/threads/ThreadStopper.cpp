/*
 * Asks the thread to exit, wakes any wait, then waits with no timeout.
 */
#include "plugin_base/threads/ThreadStopper.h"

namespace kvb
{
void ThreadStopper::stop (juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);
}
} // namespace kvb
