#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points this process's HOME at `folder` while it lives, and back after: the user preset
    folder and the folders a user may point it to are found under the home folder. */
struct ScopedHome
{
    explicit ScopedHome (const juce::File& folder)
    {
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    const juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

/** A fresh home folder of its own while it lives. */
struct TemporaryHome
{
    TempFolder temp;
    ScopedHome home { temp.folder };
};
