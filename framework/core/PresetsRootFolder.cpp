/*
 * Resolves the user presets root. A process-wide override wins whenever it is not the default
 * empty File. Otherwise the path is built from the documents folder, a fixed maker name and the
 * product title. overrideLock guards every read and write of the override.
 */
#include "framework/core/PresetsRootFolder.h"

#include "framework/core/DocumentsFolder.h"
#include "framework/core/IAppAdapter.h"

namespace cmn
{
namespace
{
juce::CriticalSection overrideLock;
juce::File& overriddenRoot()
{
    static juce::File root;
    return root;
}
} // namespace

juce::String cleanPresetsPathName (const juce::String& name)
{
    // Example: "My Amp: Pro" loses the colon, then its blanks become "_", giving "My_Amp_Pro".
    return name.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}

juce::File getPresetsRootFolder()
{
    {
        const juce::ScopedLock sl (overrideLock);
        if (overriddenRoot() != juce::File())
            return overriddenRoot();
    }

    return getDocumentsFolder()
        .getChildFile (cleanPresetsPathName ("Korvane"))
        .getChildFile ("Plugin_Presets")
        .getChildFile (cleanPresetsPathName (IAppAdapter::getInstance()->getProductTitle()));
}

void overridePresetsRootFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock);
    overriddenRoot() = folder;
}
} // namespace cmn
