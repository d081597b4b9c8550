#pragma once

// Child processes for the host tests that run a host's life in a process of its own.

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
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
