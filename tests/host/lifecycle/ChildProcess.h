#pragma once

// Child processes for the host tests that run a host's life in a process of its own, and the
// home folder of its own that a child may be given.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Starts `args` (the program found on the PATH when `searchPath`) with its output and errors
    going to the files named, in this process's environment or the one given; -1 when it
    cannot start, with errno saying why. */
inline pid_t spawn (std::vector<std::string> args, const std::string& output, const std::string& errors, bool searchPath = false,
                   std::vector<std::string>* environment = nullptr)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    std::vector<char*> envp;
    if (environment != nullptr)
    {
        for (auto& e : *environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);
    }
    char** env = environment != nullptr ? envp.data() : environ;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const auto spawned = searchPath ? posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), env)
                                    : posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        errno = spawned;
    return spawned == 0 ? pid : -1;
}

/** Writes `bytes` as the file's whole content, creating its folders. */
inline void writeBytes (const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << bytes;
}

/** A child started by startChild: its output and errors go to files of its own. */
struct Child
{
    pid_t pid = -1;
    std::string out, err, label;
    std::chrono::steady_clock::time_point started;
};

/** Starts `args` with its output in `folder`, in this process's environment or the one given. */
inline Child startChild (std::vector<std::string> args, const std::string& folder, const std::string& label,
                         std::vector<std::string>* environment = nullptr)
{
    static int counter = 0;
    Child child;
    child.label = label;
    const auto stem = folder + "/" + std::to_string (counter++) + "-";
    child.out = stem + "out.txt";
    child.err = stem + "err.txt";
    child.started = std::chrono::steady_clock::now();
    child.pid = spawn (std::move (args), child.out, child.err, false, environment);
    return child;
}

/** Waits for the child, killing it once `timeoutSeconds` have passed since it started: "" when
    it exited 0, else how it ended (hung, a signal, an exit code) with its output. */
inline std::string waitFor (const Child& child, int timeoutSeconds)
{
    int status = 0;
    bool hung = false;
    while (waitpid (child.pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() - child.started > std::chrono::seconds (timeoutSeconds))
        {
            hung = true;
            kill (child.pid, SIGKILL);
            waitpid (child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    const auto output = readFile (child.out) + readFile (child.err);
    if (hung)
        return child.label + ": hung\n" + output;
    if (WIFSIGNALED (status))
        return child.label + ": crashed, signal " + std::to_string (WTERMSIG (status)) + "\n" + output;
    if (WEXITSTATUS (status) != 0)
        return child.label + ": exit code " + std::to_string (WEXITSTATUS (status)) + "\n" + output;
    return {};
}

/** A home folder of its own for a child: the user's preset folder, the settings folder. */
struct PrivateHome
{
    std::string path;

    PrivateHome()
    {
        char folder[] = "/tmp/kg-home-XXXXXX";
        path = mkdtemp (folder) != nullptr ? folder : "";
        std::filesystem::create_directories (presets());
    }
    ~PrivateHome()
    {
        std::error_code ec;
        std::filesystem::remove_all (path, ec);
    }

    std::string presets() const { return path + "/Documents/Korvane/Plugin_Presets/Korvane-Grindstone"; }

    /** The process's environment with this home, no XDG folders of the caller's, and more. */
    std::vector<std::string> environment (const std::vector<std::string>& extra) const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0
                && std::strncmp (*e, "LD_PRELOAD=", 11) != 0 && std::strncmp (*e, "KG_STAT_", 8) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + path);
        env.insert (env.end(), extra.begin(), extra.end());
        return env;
    }

    /** Hidden temporary files a save leaves when the process ends in the middle of it. */
    int leftTemporaryFiles() const
    {
        int count = 0;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it (path + "/.config", ec), end; ! ec && it != end; it.increment (ec))
            if (const auto name = it->path().filename().string(); name.rfind (".", 0) == 0 && name.find ("_temp") != std::string::npos)
                ++count;
        return count;
    }
};
