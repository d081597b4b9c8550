#pragma once

#include "plugin_base/params/FloatParameter.h"

namespace kvb
{
/** A proportion 0..1 (or -1..1 when bipolar) shown as a whole percentage. */
class PercentParameter : public FloatParameter
{
public:
    PercentParameter (const juce::ParameterID& id, const juce::String& name, float defaultValue, bool bipolar);

    /** Truncates toward zero: 0.555 shows "55%". */
    static juce::String textFromValue (float value);
    /** "50" and "50%" both read as 0.5. */
    static float valueFromText (const juce::String& text);
};

} // namespace kvb
