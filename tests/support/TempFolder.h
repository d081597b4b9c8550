#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder under the system temp folder, deleted with everything in it at scope end. */
struct TempFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kg_test_", "", false);

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }
};
