#pragma once

#include <functional>

namespace cmn
{
/** Turns SIGTERM and SIGINT (a session's logout, a terminal's Ctrl+C) into a quit request on
    the message thread, so that the standalone application ends as through its close button:
    state and device setup written.

    The handler only writes one byte into a pipe (async-signal-safe); the message loop reads it
    and calls `onQuitRequest`. A second signal that arrives before the loop took the first (the
    loop is stuck) ends the process at once, as the signal's default would. While one object
    lives it owns both signals; its destructor puts back the handlers it found. Linux only;
    elsewhere it does nothing. Message thread. */
class StndlQuitSignals
{
public:
    explicit StndlQuitSignals (std::function<void()> onQuitRequest);
    ~StndlQuitSignals();

    /** True when the handlers are in place. */
    bool isActive() const noexcept { return readEnd >= 0; }

private:
    std::function<void()> onQuitRequest;
    int readEnd = -1;

    StndlQuitSignals (const StndlQuitSignals&) = delete;
    StndlQuitSignals& operator= (const StndlQuitSignals&) = delete;
};

} // namespace cmn
