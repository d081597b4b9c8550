/*
 * Gives a float parameter percentage texts over a 0..1 range, or -1..1 when bipolar, with linear
 * travel. Values are shown as whole percentages. Text is read back by dividing its leading number
 * by 100.
 */
#include "plugin_base/params/PercentParameter.h"

namespace kvb
{
PercentParameter::PercentParameter (const juce::ParameterID& id, const juce::String& name,
                                    float defaultValue, bool bipolar)
    : FloatParameter (id, name, juce::NormalisableRange<float> (bipolar ? -1.0f : 0.0f, 1.0f, 0.0f, 1.0f),
                      defaultValue, &PercentParameter::textFromValue, &PercentParameter::valueFromText)
{
}

juce::String PercentParameter::textFromValue (float value)
{
    const float percent = value * 100.0f;
    // The int cast truncates toward zero for negative values too: -0.555 shows "-55%".
    return juce::String (static_cast<int> (percent)) + "%";
}

float PercentParameter::valueFromText (const juce::String& text)
{
    return numberAtStart (text) / 100.0f;
}

} // namespace kvb
