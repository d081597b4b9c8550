#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Handlers of asynchronous file-chooser results that remember where the user browsed, under a
    purpose key of the settings file's recent paths. Both release the chooser. Message thread. */

/** Remembers the chosen folder (or the chosen file's folder) and, when the first result names
    something that exists, calls back with it. */
void browseResultRemembersFolder (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& key,
                                  const std::function<void (const juce::File&)>& callback);

/** Remembers the first result's parent folder and calls back, both only when that folder exists. */
void browseResultRemembersParent (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& key,
                                  const std::function<void (const juce::File&)>& callback);

/** The same two on a result list, for callers that hold no chooser. */
void rememberBrowsedFolder (const juce::Array<juce::File>& results, const juce::String& key,
                            const std::function<void (const juce::File&)>& callback);
void rememberBrowsedParent (const juce::Array<juce::File>& results, const juce::String& key,
                            const std::function<void (const juce::File&)>& callback);

} // namespace cmn
