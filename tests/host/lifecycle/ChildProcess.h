#pragma once

// Child processes for the host tests that run a host's life in a process of its own, and the
// home folder of its own that a child may be given.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
