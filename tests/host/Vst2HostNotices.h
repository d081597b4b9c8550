#pragma once

// The change notices a VST2 plug-in can send its host, counted as a plain host receives them.

#include "PlainVst2Host.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace plainvst2
{
struct Notice
{
    int opcode;
    const char* name;
};
// fst names some opcodes by values of its own, so the notices are counted by lookup.
constexpr Notice changeNotices[] = {
    { audioMasterAutomate, "audioMasterAutomate" },
    { audioMasterBeginEdit, "audioMasterBeginEdit" },
    { audioMasterEndEdit, "audioMasterEndEdit" },
    { audioMasterUpdateDisplay, "audioMasterUpdateDisplay" },
    { audioMasterIOChanged, "audioMasterIOChanged" },
};
constexpr size_t numChangeNotices = sizeof (changeNotices) / sizeof (changeNotices[0]);

/** How often the plug-in sent each notice; allocation-free, as it may call on any thread. */
inline std::array<std::atomic<int>, numChangeNotices> noticesHeard {};

inline VstIntPtr noticeCountingCallback (AEffect* fx, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    for (size_t i = 0; i < numChangeNotices; ++i)
        if (changeNotices[i].opcode == opcode)
            ++noticesHeard[i];
    return hostCallback (fx, opcode, index, value, ptr, opt);
}

inline void clearNoticesHeard()
{
    for (auto& h : noticesHeard)
        h = 0;
}
} // namespace plainvst2
