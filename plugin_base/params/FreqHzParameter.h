#pragma once

#include "plugin_base/params/FloatParameter.h"

namespace kvb
{
/** A frequency in Hz, shown in kHz above 1000; built by ParamUtils::addFreqHzParameter. */
class FreqHzParameter : public FloatParameter
{
public:
    FreqHzParameter (const juce::ParameterID& id, const juce::String& name,
                     juce::NormalisableRange<float> range, float defaultValue);

    static juce::String textFromValue (float value);
    /** Reads "1.2k", "1.2kHz" and "1.2khz" as 1200; other suffixes (also "KHz") leave the number as Hz. */
    static float valueFromText (const juce::String& text);
};

} // namespace kvb
