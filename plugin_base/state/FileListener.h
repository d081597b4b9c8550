#pragma once

#include <juce_events/juce_events.h>

namespace kvb
{

/** Watches one file by polling its modification time on the message thread and reports
    each newer time once. */
class FileListener : public juce::Timer
{
public:
    /** Starts polling at the given interval, taking the file's present time as seen. */
    explicit FileListener (const juce::File& file, int intervalMs = 1000);
    ~FileListener() override;

    const juce::File& getFile() const noexcept { return file; }
    juce::int64 getLastModificationTime() const noexcept { return lastModificationTime; }

    void timerCallback() override;
    virtual void fileChanged (juce::int64 newTime) = 0;

private:
    static juce::int64 modificationTimeOf (const juce::File& f);

    juce::File file;
    juce::int64 lastModificationTime = 0;
};

} // namespace kvb
