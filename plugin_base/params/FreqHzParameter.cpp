/*
 * Gives a float parameter its frequency texts by handing the two static converters to
 * FloatParameter. Values up to 1000 are shown in Hz, and larger ones are divided by 1000 and shown
 * in kHz. Parsing takes the leading number and scales it back by 1000 when the text ends in a kilo
 * suffix.
 */
#include "plugin_base/params/FreqHzParameter.h"

namespace kvb
{
FreqHzParameter::FreqHzParameter (const juce::ParameterID& id, const juce::String& name,
                                  juce::NormalisableRange<float> range, float defaultValue)
    : FloatParameter (id, name, range, defaultValue, &FreqHzParameter::textFromValue,
                      &FreqHzParameter::valueFromText)
{
}

juce::String FreqHzParameter::textFromValue (float value)
{
    // 1000 itself stays in Hz; 1500 is shown from 1.5 with " kHz".
    if (value <= 1000.0f)
        return twoDecimals (value) + " Hz";
    return twoDecimals (value / 1000.0f) + " kHz";
}

float FreqHzParameter::valueFromText (const juce::String& text)
{
    const float number = numberAtStart (text);
    const bool kilo = text.getLastCharacter() == 'k' || text.endsWith ("kHz") || text.endsWith ("khz");
    return kilo ? number * 1000.0f : number;
}

} // namespace kvb
