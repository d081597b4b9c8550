#pragma once

#include <functional>

namespace cmn
{
/** Stops the plug-in's own threads before the module's statics are destroyed.

    A host may call `exit()` while instances of ours are still alive (some never delete them),
    or unload the module right after a scan: the module's static destructors then run while
    our workers may still be busy, and a worker that touches a destroyed static (JUCE's string
    pool behind every `juce::Identifier`, the image format list) takes the host down. Every
    object that starts threads holds a `Registration` whose `stop` asks its threads to leave
    and joins them. When the module's statics go (at `exit()` or at unload), every live
    registration's `stop` runs first: the shutdown object is constructed after the statics the
    workers use, so it is destroyed before them.

    After that, `hasBegun` is true and no new thread may start; a `Registration` made then is
    inactive and its owner starts none. Any thread; never the audio thread.
*/
class ThreadShutdown
{
public:
    class Registration
    {
    public:
        /** `stop` must ask the owner's threads to leave and join them, never kill one (see
            kvb::ThreadStopper); a thread that a system call may hold for long (storage,
            network) is instead made to touch nothing of the module's statics once asked, and
            left (see kvb::PresetFolderIndex::close, PluginLatestVersionChecker). It may run on
            any thread, more than once, and concurrently with the owner's own stop, so it must
            be safe against both (the owner's own stop is usually the same function). */
        explicit Registration (std::function<void()> stop);

        /** Unregisters; waits while a shutdown is running the stops. */
        ~Registration();

        /** False when the shutdown had begun before this registration: start no thread. */
        bool isActive() const noexcept { return active; }

    private:
        std::function<void()> stopThreads;
        bool active = false;

        Registration (const Registration&) = delete;
        Registration& operator= (const Registration&) = delete;
    };

    /** True once the module's statics are being destroyed: start no thread then. */
    static bool hasBegun() noexcept;

    /** Number of live registrations (for tests). */
    static int getNumRegistrations();

    /** Runs every live registration's stop and refuses new ones, as the module's unload does.
        For tests, and for a host of ours that must end without destroying its statics. */
    static void begin();

private:
    ThreadShutdown() = delete;
};
} // namespace cmn
