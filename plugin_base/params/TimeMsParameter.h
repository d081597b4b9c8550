#pragma once

#include "plugin_base/params/FloatParameter.h"

namespace kvb
{
/** A time in milliseconds, shown in seconds from 1000 ms on; built by ParamUtils::addTimeMsParameter. */
class TimeMsParameter : public FloatParameter
{
public:
    TimeMsParameter (const juce::ParameterID& id, const juce::String& name,
                     juce::NormalisableRange<float> range, float defaultValue);

    static juce::String textFromValue (float value);
    /** Reads "1.5 s" as 1500; the unit needs its blank ("1.5s" reads as 1.5 ms). */
    static float valueFromText (const juce::String& text);
};

} // namespace kvb
