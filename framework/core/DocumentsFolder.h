#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The user's documents folder: the folder XDG_DOCUMENTS_DIR names in ~/.config/user-dirs.dirs
    ("$HOME" standing for the home folder) when it is one, else ~/Documents. The same rule as
    JUCE's userDocumentsDirectory, with the file read byte for byte: JUCE reads it as text and
    takes a file that is not UTF-8 for Windows-1252, which turns a folder named in Latin-1 into
    other bytes than its name on disk. Any thread. */
juce::File getDocumentsFolder();

/** The same rule for a given content of the user-dirs file and home folder. */
juce::File documentsFolderFor (const juce::MemoryBlock& userDirsFile, const juce::File& home);
} // namespace cmn
