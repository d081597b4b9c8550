#pragma once

#include "plugin_base/threads/PolledAsyncUpdater.h"

/** An asynchronous updater base for components whose users trigger it from any thread, the
    audio thread included, and keep their own atomic flags saying what to update. Triggering
    only raises a flag the message thread polls: it never posts (and so never allocates). */
class FlaggedAsyncUpdater : public kvb::PolledAsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override { cancelPendingUpdate(); }
};
