#pragma once

#include <juce_events/juce_events.h>

/** An asynchronous updater base for components whose users trigger it from any thread and keep
    their own atomic flags saying what to update. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override { cancelPendingUpdate(); }
};
