#pragma once

#include "plugin_base/params/ParamUtils.h"

#include <atomic>
#include <functional>
#include <optional>

namespace kvb
{
/** A continuous parameter with a fixed pair of text conversions and a modulated read-out.

    Values handed to and returned by the conversions are in range units. Audio code reads the
    value through getModulatedValue, which is lock-free and allocation-free.
*/
class FloatParameter : public juce::AudioParameterFloat,
                       public ParamUtils::ModParameterMixin
{
public:
    using TextFromValue = std::function<juce::String (float)>;
    using ValueFromText = std::function<float (const juce::String&)>;

    FloatParameter (const juce::ParameterID& id, const juce::String& name,
                    juce::NormalisableRange<float> range, float defaultValue,
                    TextFromValue textFromValue, ValueFromText valueFromText);
    ~FloatParameter() override;

    float getDefaultValue() const override { return normalisedDefault; }

    /** The text's value through the parameter's own reading; text that does not start with a
        number (a host's or a user's "abc", text in another encoding) leaves the value as it is. */
    float getValueForText (const juce::String& text) const override;

    /** The normalised value the text gives, or none when it does not start with a number. */
    std::optional<float> readValue (const juce::String& text) const;

    /** The current value plus the modulation offset, in range units. Real-time safe. */
    float getModulatedValue() const noexcept;

    bool isModulatable() const override { return true; }
    bool isModulated() const override { return false; }
    void setModulationOffset (float offset) override { modulationOffset.store (offset, std::memory_order_relaxed); }
    void updateModulation() override {}

    /** The number at the start of a text as JUCE reads it (0 when there is none). A "nan" text
        also reads as 0, so typed text can never put a NaN into a parameter. */
    static float numberAtStart (const juce::String& text);

    /** Fixed-point with exactly two digits after the point. */
    static juce::String twoDecimals (float value);

    /** The plain-number pair: two decimals, and the number at the start of the text. */
    static juce::String plainTextFromValue (float value) { return twoDecimals (value); }
    static float plainValueFromText (const juce::String& text) { return numberAtStart (text); }

private:
    const ValueFromText textReader;
    const float normalisedDefault;
    const juce::NormalisableRange<float> rangeCopy;
    std::atomic<float> modulationOffset { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};

} // namespace kvb
