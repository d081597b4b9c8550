/*
 * Compares the file's modification time on each tick with the last one reported.
 */
#include "plugin_base/state/FileListener.h"

namespace kvb
{

FileListener::FileListener (const juce::File& f, int intervalMs)
    : file (f), lastModificationTime (modificationTimeOf (f))
{
    if (intervalMs > 0)
        startTimer (intervalMs);
}

FileListener::~FileListener()
{
    if (isTimerRunning())
        stopTimer();
}

juce::int64 FileListener::modificationTimeOf (const juce::File& f)
{
    // A missing file reads as 0: deleting it reports nothing, and a file created after a missing
    // start reports its first time.
    return f.exists() ? f.getLastModificationTime().toMilliseconds() : 0;
}

void FileListener::timerCallback()
{
    const auto t = modificationTimeOf (file);
    if (t > lastModificationTime)
    {
        lastModificationTime = t;
        fileChanged (t);
    }
}

} // namespace kvb
