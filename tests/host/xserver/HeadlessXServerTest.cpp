// A host without a display loads the built modules (plugin_xserver_child, DISPLAY unset):
// - the plug-in opens no X connection of its own: the only attempts are JUCE's wrapper falling
//   back to ":0.0" on its message thread, refused here so that no server of this machine is
//   reached;
// - when that connection reaches a server and the server goes away, the host lives on and its
//   event loop stays idle: the test's own Xvfb, on a free display number, takes the connection
//   and is stopped under the running plug-in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
constexpr auto childTimeout = std::chrono::seconds (60);

struct Format
{
    const char* name;
    const char* module;
};

std::ostream& operator<< (std::ostream& out, const Format& f) { return out << f.name; }

const Format formats[] = { { "vst3", KG_VST3_MODULE_FILE }, { "vst2", KG_VST2_PLUGIN_FILE } };

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists (const std::string& path)
{
    struct stat st {};
    return lstat (path.c_str(), &st) == 0;
}

std::vector<std::string> linesStartingWith (const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (line.rfind (prefix, 0) == 0)
            found.push_back (line.substr (prefix.size()));
    return found;
}

/** The environment without DISPLAY. */
std::vector<char*> environmentWithoutDisplay()
{
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("DISPLAY=", 0) != 0)
            env.push_back (*e);
    env.push_back (nullptr);
    return env;
}

/** A child process: its output and errors to files, its input from a pipe when asked. */
struct Child
{
    Child (std::vector<std::string> args, const std::string& logBase, bool withInput = false)
        : output (logBase + ".out"), errors (logBase + ".err")
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        int fds[2] = { -1, -1 };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (withInput && pipe2 (fds, O_CLOEXEC) == 0)
        {
            posix_spawn_file_actions_adddup2 (&actions, fds[0], 0);
            input = fds[1];
        }
        posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        auto env = environmentWithoutDisplay();
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        if (fds[0] >= 0)
            close (fds[0]);
    }

    ~Child()
    {
        if (input >= 0)
            close (input);
        if (running())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool running() { return pid > 0 && ! exited && waitpid (pid, &status, WNOHANG) == 0; }

    /** Waits for the child's end; false when it runs over `timeout` (it is then killed). */
    bool wait (std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            if (pid <= 0)
                return false;
            if (waitpid (pid, &status, WNOHANG) == pid)
                return exited = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    /** Waits until the child's output holds `line`; false when it ends or runs over first. */
    bool waitForLine (const std::string& line, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end && running())
        {
            if (! linesStartingWith (readFile (output), line).empty())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return ! linesStartingWith (readFile (output), line).empty();
    }

    std::string describe() const
    {
        if (! exited)
            return "still running";
        if (WIFSIGNALED (status))
            return "killed by signal " + std::to_string (WTERMSIG (status));
        return "exit " + std::to_string (WEXITSTATUS (status));
    }

    bool exitedCleanly() const { return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    std::string output, errors;
    pid_t pid = -1;
    int input = -1;
    int status = 0;
    bool exited = false;
};

std::string logBase (const std::string& name)
{
    return std::string (KG_BINARY_DIR) + "/xserver-" + name + "-" + std::to_string (getpid());
}

/** An Xvfb on a display number no server and no lock file holds; display < 0 when none
    could start. Numbers far above those that xvfb-run -a hands out. */
struct OwnXServer
{
    OwnXServer()
    {
        const int first = 300 + (int) (getpid() % 300);
        for (int n = first; n < first + 40 && display < 0; ++n)
        {
            const auto socket = "/tmp/.X11-unix/X" + std::to_string (n);
            if (exists ("/tmp/.X" + std::to_string (n) + "-lock") || exists (socket))
                continue;
            server = std::make_unique<Child> (std::vector<std::string> { "/usr/bin/Xvfb", ":" + std::to_string (n), "-nolisten", "tcp",
                                                                         "-screen", "0", "320x240x24" },
                                              logBase ("xvfb"));
            for (int i = 0; i < 500 && server->running() && ! exists (socket); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            if (server->running() && exists (socket))
                display = n;
        }
    }

    void stop()
    {
        if (server != nullptr && server->running())
        {
            kill (server->pid, SIGTERM);
            server->wait (std::chrono::seconds (10));
        }
    }

    std::unique_ptr<Child> server;
    int display = -1;
};

class HeadlessXServer : public ::testing::TestWithParam<Format>
{
};

TEST_P (HeadlessXServer, OpensNoConnectionOfItsOwn)
{
    Child child ({ KG_XSERVER_CHILD, GetParam().name, GetParam().module, "refuse" }, logBase (std::string ("refuse-") + GetParam().name));
    ASSERT_TRUE (child.wait (childTimeout)) << "the host hangs";
    ASSERT_TRUE (child.exitedCleanly()) << child.describe() << "\n" << readFile (child.errors);

    // JUCE's wrapper opens its display on its message thread, ":0.0" without a DISPLAY; Xlib
    // tries the local socket (abstract and path) and TCP, and JUCE tries twice.
    const auto out = readFile (child.output);
    const auto attempts = linesStartingWith (out, "attempt ");
    EXPECT_LE (attempts.size(), 6u) << out;
    for (const auto& attempt : attempts)
    {
        EXPECT_EQ (attempt.rfind ("plug-in ", 0), 0u) << "an X connection from the host's thread: " << attempt;
        EXPECT_TRUE (attempt.find ("/tmp/.X11-unix/X0") != std::string::npos || attempt.find ("tcp:6000") != std::string::npos)
            << "an X connection to a display nobody named: " << attempt;
    }
    EXPECT_EQ (linesStartingWith (out, "connected "), std::vector<std::string> { "0" });
}

TEST_P (HeadlessXServer, HostOutlivesTheServerJucesWrapperReached)
{
    signal (SIGPIPE, SIG_IGN); // a child that died must fail the test, not end it
    if (! exists ("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    OwnXServer server;
    ASSERT_GE (server.display, 0) << "no free display number for an Xvfb of this test";

    Child child ({ KG_XSERVER_CHILD, GetParam().name, GetParam().module, "redirect", std::to_string (server.display) },
                 logBase (std::string ("redirect-") + GetParam().name), true);
    ASSERT_TRUE (child.waitForLine ("ready", std::chrono::seconds (30))) << child.describe() << "\n" << readFile (child.errors);
    const auto before = readFile (child.output);
    ASSERT_EQ (linesStartingWith (before, "connected "), std::vector<std::string> { "1" }) << "JUCE's wrapper did not reach the test's server:\n"
                                                                                         << before;

    server.stop();
    ASSERT_EQ (write (child.input, "go\n", 3), 3);
    ASSERT_TRUE (child.wait (childTimeout)) << "the host hangs";
    const auto errors = readFile (child.errors);
    EXPECT_TRUE (child.exitedCleanly()) << "the host died with the X server: " << child.describe() << "\n" << errors;
    // The plug-in did meet the server's going, and said so.
    EXPECT_NE (errors.find ("lost its X connection"), std::string::npos) << errors;

    // A loop polling the dead connection would find it ready on every pass.
    const auto polls = linesStartingWith (readFile (child.output), "ready-polls ");
    ASSERT_EQ (polls.size(), 1u);
    EXPECT_LT (std::stod (polls[0]), 2000.0) << "the host's event loop spins after the server went";
}

INSTANTIATE_TEST_SUITE_P (BothFormats, HeadlessXServer, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
