#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <unistd.h>

/** A fresh folder under the system temp folder, deleted with everything in it at scope end.
    Its name holds the process id and a per-process count: test processes run side by side
    under ctest -j, and a name chosen only by what does not exist yet would be picked by two
    of them at once, one deleting it under the other. */
struct TempFolder
{
    static juce::File uniqueFolder (const char* prefix)
    {
        static std::atomic<int> count { 0 };
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile (juce::String (prefix) + juce::String ((int) ::getpid()) + "_" + juce::String (++count) + "_"
                           + juce::Uuid().toString());
    }

    juce::File folder = uniqueFolder ("kg_test_");

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }
};
