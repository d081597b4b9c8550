#pragma once

// This process's threads, read from /proc: plain C++, for the test hosts that must start no
// thread and link nothing of JUCE as well as for the unit tests.

#include <dirent.h>

#include <fstream>
#include <map>
#include <string>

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
