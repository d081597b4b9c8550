// Hosts that create an instance and throw it away at once (scanners do), that unload the module
// right after, or that exit() with instances alive must never meet a thread of ours. Each round
// runs in a child process of its own (plugin_lifecycle_child), several at a time: a crash ends
// the round with a signal, a thread of ours left behind with exit code 3.

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
} // namespace
