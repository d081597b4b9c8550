/*
 * Implements the continuous parameter on JUCE's float parameter. The constructor hands both text
 * conversions to JUCE's attributes and keeps its own copies of the text reader, the range and the
 * normalised default. getModulatedValue adds the atomic offset in normalised space. Typed text is
 * taken only when it starts with a number.
 */
#include "plugin_base/params/FloatParameter.h"

#include "plugin_base/io/NumberText.h"

#include <cmath>

namespace kvb
{
namespace
{
juce::AudioParameterFloatAttributes makeAttributes (FloatParameter::TextFromValue textFromValue,
                                                    FloatParameter::ValueFromText valueFromText)
{
    // Both conversions must be set, because each is later called without a check.
    jassert (textFromValue != nullptr && valueFromText != nullptr);
    // JUCE also passes a maximum text length, which this wrapper drops.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([f = std::move (textFromValue)] (float v, int) { return f (v); })
        .withValueFromStringFunction (std::move (valueFromText));
}
} // namespace

FloatParameter::FloatParameter (const juce::ParameterID& id, const juce::String& name,
                                juce::NormalisableRange<float> range, float defaultValue,
                                TextFromValue textFromValue, ValueFromText valueFromText)
    : juce::AudioParameterFloat (id, name, range, defaultValue, makeAttributes (std::move (textFromValue), valueFromText)),
      textReader (std::move (valueFromText)),
      normalisedDefault (range.convertTo0to1 (defaultValue)),
      rangeCopy (range)
{
}

FloatParameter::~FloatParameter() = default;

float FloatParameter::getModulatedValue() const noexcept
{
    // The offset is in 0..1 units. For example, with range 0..10, a value of 4 and an offset of
    // 0.3, the sum is 0.4 + 0.3 = 0.7, giving 7. An offset of 0.8 sums to 1.2, which is clamped to
    // 1, giving 10.
    const float v = rangeCopy.convertTo0to1 (get()) + modulationOffset.load (std::memory_order_relaxed);
    return rangeCopy.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    // Refused text returns the current normalised value, so the parameter stays where it is.
    return readValue (text).value_or (static_cast<const juce::AudioProcessorParameter&> (*this).getValue());
}

std::optional<float> FloatParameter::readValue (const juce::String& text) const
{
    // The leading-number check runs before the reader, so a reader that maps any text to a number
    // never sees refused text.
    if (! NumberText::parseLeading (text).has_value())
        return std::nullopt;
    return convertTo0to1 (textReader (text));
}

float FloatParameter::numberAtStart (const juce::String& text)
{
    return static_cast<float> (NumberText::parseLeading (text).value_or (0.0));
}

juce::String FloatParameter::twoDecimals (float value)
{
    return juce::String (value, 2);
}

} // namespace kvb
