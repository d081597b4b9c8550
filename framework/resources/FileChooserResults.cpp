/*
 * Turns a file chooser's results into a remembered folder under a settings key, then hands the
 * first chosen file to the caller. The chooser-taking forms read the results, run the matching
 * list form and then release the chooser.
 */
#include "framework/resources/FileChooserResults.h"

#include "framework/resources/SettingsFile.h"

namespace cmn
{
void rememberBrowsedFolder (const juce::Array<juce::File>& results, const juce::String& key,
                            const std::function<void (const juce::File&)>& callback)
{
    const auto path = results.isEmpty() ? juce::String() : results.getFirst().getFullPathName();
    const juce::File chosen (path);
    // A chosen folder is kept as it is and a chosen file gives its parent; empty results store an
    // empty path under the key.
    const auto folder = path.isEmpty() ? juce::String()
                                       : (chosen.isDirectory() ? chosen : chosen.getParentDirectory()).getFullPathName();
    SettingsFile::getInstance()->setRecentPath (key, folder);
    if (path.isNotEmpty() && chosen.exists() && callback)
        callback (chosen);
}

void rememberBrowsedParent (const juce::Array<juce::File>& results, const juce::String& key,
                            const std::function<void (const juce::File&)>& callback)
{
    if (results.isEmpty())
        return;
    const auto parent = results.getFirst().getParentDirectory();
    // Unlike the folder form, nothing is stored when the parent is empty or does not exist.
    if (parent.getFullPathName().isEmpty() || ! parent.exists())
        return;
    SettingsFile::getInstance()->setRecentPath (key, parent.getFullPathName());
    if (callback)
        callback (results.getFirst());
}

void browseResultRemembersFolder (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& key,
                                  const std::function<void (const juce::File&)>& callback)
{
    if (chooser != nullptr)
        rememberBrowsedFolder (chooser->getResults(), key, callback);
    // The reset runs after the callback, so a chooser that the callback puts into this same
    // pointer is released here.
    chooser.reset();
}

void browseResultRemembersParent (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& key,
                                  const std::function<void (const juce::File&)>& callback)
{
    if (chooser != nullptr)
        rememberBrowsedParent (chooser->getResults(), key, callback);
    chooser.reset();
}

} // namespace cmn
