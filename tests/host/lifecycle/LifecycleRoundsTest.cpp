// Hosts that create an instance and throw it away at once (scanners do), that unload the module
// right after, or that exit() with instances alive must never meet a thread of ours. Each round
// runs in a child process of its own (plugin_lifecycle_child), several at a time: a crash ends
// the round with a signal, a thread of ours left behind with exit code 3.

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "support/ForeignText.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int parallel = 6;
constexpr int roundTimeoutMs = 60000;

struct Scenario
{
    const char* format;
    const char* module;
    bool exitWithInstanceAlive;
};

std::ostream& operator<< (std::ostream& out, const Scenario& s)
{
    return out << s.format << (s.exitWithInstanceAlive ? " exit()" : " unload");
}

struct Running
{
    pid_t pid = -1;
    int round = 0;
    std::string log;
    std::chrono::steady_clock::time_point started;
};

/** Every thread's stack of a hung child, from gdb when the machine has it: a hang is rare and
    cannot be seen again once the child is killed. */
std::string threadStacks (pid_t pid, const std::string& folder)
{
    const auto out = folder + "/stacks-" + std::to_string (pid) + ".txt";
    const auto gdb = spawn ({ "gdb", "-q", "-batch", "-p", std::to_string (pid), "-ex", "thread apply all bt 30" }, out, "/dev/null", true);
    if (gdb < 0)
        return "(no gdb for the stacks)\n";
    int status = 0;
    waitpid (gdb, &status, 0);
    auto text = readFile (out);
    std::remove (out.c_str());
    return text;
}

/** Rounds per scenario: KG_LIFECYCLE_ROUNDS (the build sets it lower under the sanitizers),
    else 200. */
int roundCount()
{
    const auto* text = std::getenv ("KG_LIFECYCLE_ROUNDS");
    const auto count = text != nullptr ? std::atoi (text) : 0;
    return count > 0 ? count : 200;
}

class LifecycleRounds : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (LifecycleRounds, NoCrashAndNoThreadOfOursLeft)
{
    const auto& scenario = GetParam();
    const auto rounds = roundCount();
    char folder[] = "/tmp/kg-lifecycle-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);

    // Moments to exit spread over the first two seconds after the instance starts, the same
    // for every run of the test.
    std::mt19937 random (29);
    std::uniform_int_distribution<int> moment (0, 1999);

    int crashes = 0, leftovers = 0, failures = 0, hangs = 0;
    std::vector<Running> running;
    int next = 0;
    while (next < rounds || ! running.empty())
    {
        while (next < rounds && (int) running.size() < parallel)
        {
            Running child;
            child.round = next++;
            child.log = std::string (folder) + "/round-" + std::to_string (child.round) + ".log";
            const auto delay = std::to_string (moment (random));
            child.pid = spawn ({ KG_LIFECYCLE_CHILD, scenario.format, scenario.module,
                                 scenario.exitWithInstanceAlive ? "exit" : "cycle", delay },
                               "/dev/null", child.log);
            ASSERT_GT (child.pid, 0) << std::strerror (errno);
            child.started = std::chrono::steady_clock::now();
            running.push_back (child);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        for (auto it = running.begin(); it != running.end();)
        {
            int status = 0;
            const auto done = waitpid (it->pid, &status, WNOHANG);
            if (done == 0)
            {
                if (std::chrono::steady_clock::now() - it->started > std::chrono::milliseconds (roundTimeoutMs))
                {
                    ++hangs;
                    ADD_FAILURE() << scenario << " round " << it->round << " hung\n" << readFile (it->log)
                                  << threadStacks (it->pid, folder);
                    kill (it->pid, SIGKILL);
                    waitpid (it->pid, &status, 0);
                    it = running.erase (it);
                    continue;
                }
                ++it;
                continue;
            }

            const auto where = " round " + std::to_string (it->round) + ": ";
            if (WIFSIGNALED (status))
            {
                ++crashes;
                ADD_FAILURE() << scenario << where << "crashed, signal " << WTERMSIG (status) << "\n" << readFile (it->log);
            }
            else if (WEXITSTATUS (status) == 3)
            {
                ++leftovers;
                ADD_FAILURE() << scenario << where << "threads of ours left\n" << readFile (it->log);
            }
            else if (WEXITSTATUS (status) != 0)
            {
                ++failures;
                ADD_FAILURE() << scenario << where << "exit code " << WEXITSTATUS (status) << "\n" << readFile (it->log);
            }
            std::remove (it->log.c_str());
            it = running.erase (it);
        }
    }
    rmdir (folder);

    EXPECT_EQ (crashes, 0);
    EXPECT_EQ (leftovers, 0);
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (hangs, 0);
    std::printf ("%s: %d rounds, %d crashes, %d with threads left, %d failed, %d hung\n",
                 (std::ostringstream() << scenario).str().c_str(), rounds, crashes, leftovers, failures, hangs);
}

INSTANTIATE_TEST_SUITE_P (BothFormats,
                          LifecycleRounds,
                          ::testing::Values (Scenario { "vst3", KG_VST3_MODULE_FILE, false },
                                             Scenario { "vst3", KG_VST3_MODULE_FILE, true },
                                             Scenario { "vst2", KG_VST2_PLUGIN_FILE, false },
                                             Scenario { "vst2", KG_VST2_PLUGIN_FILE, true }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.format) + (info.param.exitWithInstanceAlive ? "_ExitWithInstanceAlive" : "_CreateDeleteUnload");
                          });

//==============================================================================
// A user whose presets sit on storage that answers slowly or never (a network home, a link to a
// mount that went away): a preloaded library makes stat() of chosen paths hang or crawl. The
// instance's delete and the process's exit must still end on time and cleanly.

long long monotonicNs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

/** The number after `key` in a child's output, or -1. */
long long valueOf (const std::string& text, const std::string& key)
{
    const auto at = text.find (key + " ");
    return at == std::string::npos ? -1 : std::atoll (text.c_str() + at + key.size() + 1);
}

struct StorageCase
{
    const char* storage; // "blocked" or "slow"
    const char* format;
    const char* module;
    bool exitWithInstanceAlive;
};

std::ostream& operator<< (std::ostream& out, const StorageCase& c)
{
    return out << c.storage << " " << c.format << (c.exitWithInstanceAlive ? " exit()" : " delete+unload");
}

class SlowStorage : public ::testing::TestWithParam<StorageCase>
{
};

TEST_P (SlowStorage, DeleteAndExitEndOnTimeWithoutAKill)
{
    const auto& c = GetParam();
#if KG_SANITIZED_CHILD
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    PrivateHome home;
    ASSERT_FALSE (home.path.empty());

    std::vector<std::string> extra { std::string ("LD_PRELOAD=") + KG_SLOW_STORAGE_SHIM };
    if (std::strcmp (c.storage, "blocked") == 0)
    {
        // A link to a mount that never answers; its scanning thread may be left, by design.
        const auto dead = home.presets() + "/Network share";
        std::filesystem::create_directory_symlink ("/nonexistent-mount/share", dead);
        extra.push_back ("KG_STAT_BLOCK=" + dead);
        extra.push_back ("KG_LIFECYCLE_LEFT_OK=Preset scan");
    }
    else
    {
        // 120 000 entries at 120 µs a stat(): the walk alone takes longer than any wait.
        const auto big = home.presets() + "/Archive";
        std::filesystem::create_directory (big);
        extra.insert (extra.end(), { "KG_FAKE_DIR=" + big, "KG_FAKE_DIR_ENTRIES=120000", "KG_STAT_SLOW=" + big,
                                     "KG_STAT_SLOW_US=120" });
    }
    auto env = home.environment (extra);

    const auto out = home.path + "/out.txt", err = home.path + "/err.txt";
    // The scan is well under way when the host lets go.
    const auto pid = spawn ({ KG_LIFECYCLE_CHILD, c.format, c.module, c.exitWithInstanceAlive ? "exit" : "cycle", "300" },
                            out, err, false, &env);
    ASSERT_GT (pid, 0) << std::strerror (errno);

    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds (30))
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            FAIL() << c << ": hung\n" << readFile (err);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const auto endedNs = monotonicNs();
    const auto output = readFile (out), errors = readFile (err);

    ASSERT_TRUE (WIFEXITED (status)) << c << ": signal " << WTERMSIG (status) << "\n" << errors;
    EXPECT_EQ (WEXITSTATUS (status), 0) << c << "\n" << errors;
    EXPECT_EQ (errors.find ("killing thread"), std::string::npos) << errors;
    if (c.exitWithInstanceAlive)
    {
        const auto endingAt = valueOf (output, "ending_at_ns");
        ASSERT_GT (endingAt, 0) << output;
        const auto exitMs = (endedNs - endingAt) / 1000000;
        // Well under a second on a quiet machine (a stuck scan is waited for 300 ms at most);
        // the bound leaves room for a loaded two-core machine and still catches the freeze of
        // ten seconds that ended in JUCE's forced kill.
        EXPECT_LT (exitMs, 4000) << c;
        std::printf ("%s: exit status %d, the process ended %lld ms after exit()\n",
                     (std::ostringstream() << c).str().c_str(), WEXITSTATUS (status), exitMs);
    }
    else
    {
        const auto destroyMs = valueOf (output, "destroy_ms");
        ASSERT_GE (destroyMs, 0) << output << errors;
        EXPECT_LT (destroyMs, 4000) << c; // as the exit's bound above
        std::printf ("%s: exit status %d, delete and unload took %lld ms\n", (std::ostringstream() << c).str().c_str(),
                     WEXITSTATUS (status), destroyMs);
    }
}

INSTANTIATE_TEST_SUITE_P (BlockedAndSlow,
                          SlowStorage,
                          ::testing::Values (StorageCase { "blocked", "vst2", KG_VST2_PLUGIN_FILE, false },
                                             StorageCase { "blocked", "vst2", KG_VST2_PLUGIN_FILE, true },
                                             StorageCase { "blocked", "vst3", KG_VST3_MODULE_FILE, false },
                                             StorageCase { "blocked", "vst3", KG_VST3_MODULE_FILE, true },
                                             StorageCase { "slow", "vst2", KG_VST2_PLUGIN_FILE, false },
                                             StorageCase { "slow", "vst2", KG_VST2_PLUGIN_FILE, true },
                                             StorageCase { "slow", "vst3", KG_VST3_MODULE_FILE, false },
                                             StorageCase { "slow", "vst3", KG_VST3_MODULE_FILE, true }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.storage) + "_" + info.param.format
                                     + (info.param.exitWithInstanceAlive ? "_Exit" : "_DeleteUnload");
                          });

//==============================================================================
// Scanners that create an instance and return from main without closing it, while the user's
// few hundred presets are still being read: the exit must meet neither the scan nor a result
// delivered to a manager that is going, and must leave no half-written settings file.

struct Ending
{
    const char* format;
    const char* module;
    bool returnFromMain; // else exit()
};

std::ostream& operator<< (std::ostream& out, const Ending& e)
{
    return out << e.format << (e.returnFromMain ? " return from main" : " exit()");
}

class ExitWithoutClose : public ::testing::TestWithParam<Ending>
{
};

TEST_P (ExitWithoutClose, EndsCleanlyWhileThePresetsAreRead)
{
    const auto& scenario = GetParam();
    const auto label = (std::ostringstream() << scenario).str();
    PrivateHome home;
    ASSERT_FALSE (home.path.empty());
    std::filesystem::create_directories (home.presets() + "/User");
    int copies = 0;
    for (const auto& f : std::filesystem::directory_iterator (std::string (KG_SOURCE_DIR) + "/resources/factory_presets"))
        for (int i = 0; i < 20; ++i)
            std::filesystem::copy_file (f.path(), home.presets() + "/User/" + std::to_string (copies++) + ".grindstone_preset");
    auto env = home.environment ({});

    // Cheap on two cores: a few children at a time, each a fraction of a second.
    constexpr int rounds = 48, atOnce = 4;
    int crashes = 0, failures = 0, next = 0;
    std::vector<Running> running;
    while (next < rounds || ! running.empty())
    {
        while (next < rounds && (int) running.size() < atOnce)
        {
            Running child;
            child.round = next++;
            child.log = home.path + "/round-" + std::to_string (child.round) + ".log";
            // From at once to the middle of the read, the same for every run of the test.
            const auto delay = std::to_string ((child.round * 37) % 250);
            child.pid = spawn ({ KG_LIFECYCLE_CHILD, scenario.format, scenario.module,
                                 scenario.returnFromMain ? "return" : "exit", delay },
                               "/dev/null", child.log, false, &env);
            ASSERT_GT (child.pid, 0) << std::strerror (errno);
            child.started = std::chrono::steady_clock::now();
            running.push_back (child);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        for (auto it = running.begin(); it != running.end();)
        {
            int status = 0;
            if (waitpid (it->pid, &status, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() - it->started > std::chrono::seconds (30))
                {
                    ++failures;
                    ADD_FAILURE() << label << " round " << it->round << " hung\n" << readFile (it->log);
                    kill (it->pid, SIGKILL);
                    waitpid (it->pid, &status, 0);
                    it = running.erase (it);
                    continue;
                }
                ++it;
                continue;
            }
            if (WIFSIGNALED (status))
            {
                ++crashes;
                ADD_FAILURE() << label << " round " << it->round << ": signal " << WTERMSIG (status) << "\n" << readFile (it->log);
            }
            else if (WEXITSTATUS (status) != 0)
            {
                ++failures;
                ADD_FAILURE() << label << " round " << it->round << ": exit code " << WEXITSTATUS (status) << "\n"
                              << readFile (it->log);
            }
            it = running.erase (it);
        }
    }
    const auto leftFiles = home.leftTemporaryFiles();
    EXPECT_EQ (crashes, 0);
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (leftFiles, 0);
    std::printf ("%s: %d rounds, %d crashed, %d failed, %d temporary files left\n",
                 label.c_str(), rounds, crashes, failures, leftFiles);
}

INSTANTIATE_TEST_SUITE_P (BothFormats,
                          ExitWithoutClose,
                          ::testing::Values (Ending { "vst3", KG_VST3_MODULE_FILE, true },
                                             Ending { "vst3", KG_VST3_MODULE_FILE, false },
                                             Ending { "vst2", KG_VST2_PLUGIN_FILE, true },
                                             Ending { "vst2", KG_VST2_PLUGIN_FILE, false }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.format) + (info.param.returnFromMain ? "_ReturnFromMain" : "_Exit");
                          });

//==============================================================================
// A user whose preset folder holds file and folder names from an older system (Latin-1 and other
// bytes that are not UTF-8): every instance reads them while it is created, and must come up and
// go away cleanly, whether the host deletes it and unloads the module or exits with it alive.

struct Format
{
    const char* format;
    const char* module;
};

std::ostream& operator<< (std::ostream& out, const Format& f)
{
    return out << f.format;
}

class ForeignNames : public ::testing::TestWithParam<Format>
{
};

TEST_P (ForeignNames, EveryRoundCreatesTheInstanceAndEndsCleanly)
{
    const auto& f = GetParam();
    PrivateHome home;
    ASSERT_FALSE (home.path.empty());
    const auto preset = std::string (KG_SOURCE_DIR) + "/resources/factory_presets/preset_01.grindstone_preset";
    for (const auto& row : foreignText::rows())
    {
        const auto named = home.presets() + "/User/" + row.bytes;
        std::filesystem::create_directories (named);
        std::filesystem::copy_file (preset, named + ".grindstone_preset");
        std::filesystem::copy_file (preset, named + "/Inside.grindstone_preset");
    }
    auto env = home.environment ({});

    // Half the rounds delete the instance at once; the other half exit() with it alive once the
    // folder has surely been read.
    constexpr int rounds = 12, atOnce = 4;
    int crashes = 0, failures = 0;
    for (int first = 0; first < rounds; first += atOnce)
    {
        std::vector<Running> batch;
        for (int round = first; round < std::min (rounds, first + atOnce); ++round)
        {
            Running child;
            child.round = round;
            child.log = home.path + "/round-" + std::to_string (round) + ".log";
            child.pid = spawn ({ KG_LIFECYCLE_CHILD, f.format, f.module, round % 2 == 0 ? "cycle" : "exit", "500" },
                               "/dev/null", child.log, false, &env);
            ASSERT_GT (child.pid, 0) << std::strerror (errno);
            child.started = std::chrono::steady_clock::now();
            batch.push_back (child);
        }
        for (auto& child : batch)
        {
            int status = 0;
            bool hung = false;
            while (! hung && waitpid (child.pid, &status, WNOHANG) == 0)
            {
                hung = std::chrono::steady_clock::now() - child.started > std::chrono::milliseconds (roundTimeoutMs);
                if (hung)
                {
                    kill (child.pid, SIGKILL);
                    waitpid (child.pid, &status, 0);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            const auto where = std::string (f.format) + " round " + std::to_string (child.round) + ": ";
            if (hung)
            {
                ++failures;
                ADD_FAILURE() << where << "hung\n" << readFile (child.log);
            }
            else if (WIFSIGNALED (status))
            {
                ++crashes;
                ADD_FAILURE() << where << "signal " << WTERMSIG (status) << "\n" << readFile (child.log);
            }
            else if (WEXITSTATUS (status) != 0)
            {
                ++failures;
                ADD_FAILURE() << where << "exit code " << WEXITSTATUS (status) << "\n" << readFile (child.log);
            }
        }
    }
    EXPECT_EQ (crashes, 0);
    EXPECT_EQ (failures, 0);
    std::printf ("%s: %d rounds, %d crashed, %d failed\n", f.format, rounds, crashes, failures);
}

INSTANTIATE_TEST_SUITE_P (BothFormats,
                          ForeignNames,
                          ::testing::Values (Format { "vst3", KG_VST3_MODULE_FILE }, Format { "vst2", KG_VST2_PLUGIN_FILE }),
                          [] (const auto& info) { return std::string (info.param.format); });
} // namespace
