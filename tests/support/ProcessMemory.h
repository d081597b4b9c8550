#pragma once

// This process's memory as a user's system monitor reads it, for tests of what a cycle of work
// gives back.

#include "support/MessagePump.h"

#include <cstdlib>
#include <fstream>
#include <string>

/** Resident memory, in kB (VmRSS of /proc/self/status); -1 when unreadable. */
inline long residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

/** A reading (in kB) once it has settled: the message loop runs for `minMs`, then the reading is
    taken each second until it moves by less than `toleranceKb`, for at most 30 s. What a closed
    editor leaves in flight (images loading, JUCE's image cache keeping an unused image for 5 s,
    pages given back after its deletion) lands or goes meanwhile; on a loaded machine that took
    longer than a fixed wait allowed. */
template <typename Reading>
long settledKb (Reading&& read, int minMs, long toleranceKb)
{
    pumpMessagesUntil ([] { return false; }, minMs);
    long last = read();
    for (int i = 0; i < 30; ++i)
    {
        pumpMessagesUntil ([] { return false; }, 1000);
        const long now = read();
        if (std::abs (now - last) < toleranceKb)
            return now;
        last = now;
    }
    return last;
}
