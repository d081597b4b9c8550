#pragma once

#include "plugin_base/params/FloatParameter.h"

namespace kvb
{
/** A gain in dB; built by ParamUtils::addGainDBParameter. */
class GainDBParameter : public FloatParameter
{
public:
    GainDBParameter (const juce::ParameterID& id, const juce::String& name,
                     juce::NormalisableRange<float> range, float defaultValue);

    /** Two decimals followed by " dB". */
    static juce::String textFromValue (float value);
    static float valueFromText (const juce::String& text);
};

} // namespace kvb
