#include "framework/core/XdgConfigHome.h"

namespace cmn
{
juce::File getXdgConfigHome()
{
    return xdgConfigHomeFor (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
}

juce::File xdgConfigHomeFor (const juce::String& variableValue)
{
    // Only a path from the root: JUCE would also take "~/..." as absolute, the rule does not.
    if (variableValue.startsWithChar ('/'))
        return juce::File (variableValue);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}
} // namespace cmn
