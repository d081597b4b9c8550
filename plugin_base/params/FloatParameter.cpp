#include "plugin_base/params/FloatParameter.h"

#include <cmath>

namespace kvb
{
namespace
{
juce::AudioParameterFloatAttributes makeAttributes (FloatParameter::TextFromValue textFromValue,
                                                    FloatParameter::ValueFromText valueFromText)
{
    jassert (textFromValue != nullptr && valueFromText != nullptr);
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([f = std::move (textFromValue)] (float v, int) { return f (v); })
        .withValueFromStringFunction (std::move (valueFromText));
}
} // namespace

FloatParameter::FloatParameter (const juce::ParameterID& id, const juce::String& name,
                                juce::NormalisableRange<float> range, float defaultValue,
                                TextFromValue textFromValue, ValueFromText valueFromText)
    : juce::AudioParameterFloat (id, name, range, defaultValue,
                                 makeAttributes (std::move (textFromValue), std::move (valueFromText))),
      normalisedDefault (range.convertTo0to1 (defaultValue)),
      rangeCopy (range)
{
}

FloatParameter::~FloatParameter() = default;

float FloatParameter::getModulatedValue() const noexcept
{
    const float v = rangeCopy.convertTo0to1 (get()) + modulationOffset.load (std::memory_order_relaxed);
    return rangeCopy.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));
}

float FloatParameter::numberAtStart (const juce::String& text)
{
    const auto v = static_cast<float> (text.getDoubleValue());
    return std::isnan (v) ? 0.0f : v;
}

juce::String FloatParameter::twoDecimals (float value)
{
    return juce::String (value, 2);
}

} // namespace kvb
