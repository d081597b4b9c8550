#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** A version text read as three numbers, with the product name.

    Lenient on purpose: "," and "." both separate, blanks around the numbers are trimmed, empty
    parts are dropped, missing numbers are 0 and anything after the third is ignored.
*/
class PluginVersion
{
public:
    explicit PluginVersion (const juce::String& text);
    virtual ~PluginVersion() = default;

    /** The record of the version this build installs. */
    static PluginVersion installed();

    /** Leading blanks, an optional sign, then decimal digits up to the first non-digit; 0 when
        the text does not start that way. Saturates instead of overflowing. */
    static int leadingInteger (const juce::String& text);

    const juce::String productName { "Grindstone" };
    const juce::String versionText;
    int major = 0;
    int minor = 0;
    int patch = 0;
};
} // namespace cmn
