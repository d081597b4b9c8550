#pragma once

// This process's threads, read from /proc: plain C++, for the test hosts that must start no
// thread and link nothing of JUCE as well as for the unit tests.

#include <dirent.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

/** Each thread's id with the name the kernel keeps for it (15 characters at most). */
inline std::map<std::string, std::string> listThreadNames()
{
    std::map<std::string, std::string> threads;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            threads[entry->d_name] = name;
        }
        closedir (dir);
    }
    return threads;
}

/** Wake-ups (voluntary context switches) of this process's threads named `name`, summed, and
    how many such threads there are. */
inline std::pair<long, int> threadWakeUps (const std::string& name)
{
    long total = 0;
    int threads = 0;
    for (const auto& [tid, threadName] : listThreadNames())
    {
        if (threadName != name)
            continue;
        ++threads;
        std::ifstream status ("/proc/self/task/" + tid + "/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol (line.substr (24));
    }
    return { total, threads };
}
