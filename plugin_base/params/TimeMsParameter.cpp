/*
 * Gives a float parameter time texts in milliseconds, switching to seconds from 1000 ms upward.
 * Parsing takes the leading number and multiplies it by 1000 only when the text ends in a
 * blank-separated seconds unit.
 */
#include "plugin_base/params/TimeMsParameter.h"

namespace kvb
{
TimeMsParameter::TimeMsParameter (const juce::ParameterID& id, const juce::String& name,
                                  juce::NormalisableRange<float> range, float defaultValue)
    : FloatParameter (id, name, range, defaultValue, &TimeMsParameter::textFromValue,
                      &TimeMsParameter::valueFromText)
{
}

juce::String TimeMsParameter::textFromValue (float value)
{
    // 999 shows in ms; 1000 shows from 1 with " s".
    if (value < 1000.0f)
        return twoDecimals (value) + " ms";
    return twoDecimals (value / 1000.0f) + " s";
}

float TimeMsParameter::valueFromText (const juce::String& text)
{
    const float number = numberAtStart (text);
    // "1.5 ms" does not end in " s", so it stays in milliseconds. "1.5 sec" matches no suffix and
    // reads as 1.5 ms.
    const bool seconds = text.endsWith (" s") || text.endsWith (" S") || text.endsWith (" seconds")
                         || text.endsWith (" Seconds");
    return seconds ? number * 1000.0f : number;
}

} // namespace kvb
