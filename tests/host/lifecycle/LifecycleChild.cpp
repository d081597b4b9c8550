// One round of a host's life with the plug-in, run in a process of its own so that a crash, a
// hang or an exit() ends only this round: load the module, create an instance, start it, then
// either delete it and unload the module, or exit() with the instance alive after a delay.
//
//   plugin_lifecycle_child vst3|vst2 <module> cycle
//   plugin_lifecycle_child vst3|vst2 <module> exit <milliseconds>
//   plugin_lifecycle_child vst3|vst2 <module> return <milliseconds>   (returns from main)
//
// Exit codes: 0 done; 2 the module did not load or create; 3 a thread of ours outlived the
// unload (cycle) or the module's shutdown (exit); a signal is a crash. Prints on its output
// "destroy_ms <n>" (how long the instance's delete and the unload took), or "ending_at_ns <n>"
// (the monotonic clock when it calls exit() or returns). A thread named in KG_LIFECYCLE_LEFT_OK
// may be left (one held by storage that never answers, which is left to end on its own). Plain C++ on purpose,
// with the two plug-in interfaces declared by hand: nothing of the host may start threads.

#include <dlfcn.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "host/PlainModuleHost.h"
#include "support/ThreadNames.h"

namespace
{
//==============================================================================
std::map<std::string, std::string> baseline;

/** Threads started since the baseline; with `oursOnly`, only those the plug-in names itself.
    JUCE's threads are detached: one that has left its run function may still be listed for a
    moment, so a thread counts only when it is still there after a short grace. */
int reportNewThreads (const char* when, bool oursOnly)
{
    static const std::set<std::string> ours { "ImagePrefetch", "analyzer", "MultiCPUChannel",
                                              "VersionCheker", "UrlLauncherReap" };
    const char* allowed = std::getenv ("KG_LIFECYCLE_LEFT_OK");
    std::map<std::string, std::string> left;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        left.clear();
        for (const auto& [tid, name] : listThreadNames())
            if (baseline.count (tid) == 0 && (! oursOnly || ours.count (name) != 0)
                && (allowed == nullptr || name != allowed))
                left[tid] = name;
        if (left.empty())
            return 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    for (const auto& [tid, name] : left)
        std::fprintf (stderr, "thread %s \"%s\" still running %s\n", tid.c_str(), name.c_str(), when);
    return (int) left.size();
}

} // namespace

namespace
{
using plainmodule::Vst2Round;
using plainmodule::Vst3Round;

/** Registered before the module loads, so it runs after the module's own exit handlers. */
void checkAfterShutdown()
{
    if (reportNewThreads ("after exit()", true) > 0)
        _exit (3);
}

long long monotonicNs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

enum class Ending { cycle, exit, returnFromMain };

template <typename Round>
int run (const char* path, Ending ending, int exitAfterMs)
{
    Round round;
    if (ending != Ending::cycle)
        std::atexit (checkAfterShutdown);
    if (! round.create (path))
        return 2;
    if (ending != Ending::cycle)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (exitAfterMs));
        std::printf ("ending_at_ns %lld\n", monotonicNs());
        std::fflush (stdout);
        if (ending == Ending::exit)
            std::exit (0);
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    round.destroy();
    std::printf ("destroy_ms %lld\n",
                 (long long) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count());
    std::fflush (stdout);
    // The module may stay mapped (one with unique symbols cannot be unloaded); no thread of
    // its may run after the host let it go all the same.
    return reportNewThreads ("after unload", false) > 0 ? 3 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s vst3|vst2 <module> cycle | exit <ms> | return <ms>\n", argv[0]);
        return 64;
    }
    const bool vst3 = std::strcmp (argv[1], "vst3") == 0;
    const auto ending = std::strcmp (argv[3], "cycle") == 0  ? Ending::cycle
                        : std::strcmp (argv[3], "exit") == 0 ? Ending::exit
                                                              : Ending::returnFromMain;
    const int exitAfterMs = argc > 4 ? std::atoi (argv[4]) : 0;
    baseline = listThreadNames();
    return vst3 ? run<Vst3Round> (argv[2], ending, exitAfterMs) : run<Vst2Round> (argv[2], ending, exitAfterMs);
}
