/*
 * Gives a float parameter dB texts: two decimals plus " dB" out, and the leading number back in,
 * with no unit conversion.
 */
#include "plugin_base/params/GainDBParameter.h"

namespace kvb
{
GainDBParameter::GainDBParameter (const juce::ParameterID& id, const juce::String& name,
                                  juce::NormalisableRange<float> range, float defaultValue)
    : FloatParameter (id, name, range, defaultValue, &GainDBParameter::textFromValue,
                      &GainDBParameter::valueFromText)
{
}

juce::String GainDBParameter::textFromValue (float value)
{
    return twoDecimals (value) + " dB";
}

float GainDBParameter::valueFromText (const juce::String& text)
{
    // Any suffix is ignored, so "-6 dB" and "-6" both read as -6.
    return numberAtStart (text);
}

} // namespace kvb
