#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Where user presets live: <documents>/<maker>/Plugin_Presets/<product title>, each name
    with the characters that file systems or shells treat specially removed and blanks
    replaced by "_". The documents folder is the XDG one (getDocumentsFolder). */
juce::File getPresetsRootFolder();

/** Puts the presets root somewhere else for the whole process (tests use a temporary folder);
    an empty file goes back to the documents folder. */
void overridePresetsRootFolder (const juce::File& folder);

/** A maker or product name as used in the root folder's path. */
juce::String cleanPresetsPathName (const juce::String& name);
} // namespace cmn
