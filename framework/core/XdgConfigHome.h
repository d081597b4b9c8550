#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The user's configuration folder: $XDG_CONFIG_HOME when it holds an absolute path, else
    ~/.config (the XDG base-directory rule; a relative value is to be ignored).

    Our own lookup because JUCE's user application-data folder does not read the variable.
*/
juce::File getXdgConfigHome();

/** The same rule for a given value of the variable (empty when it is not set). */
juce::File xdgConfigHomeFor (const juce::String& variableValue);
} // namespace cmn
