/*
 * Builds the three fuzz value ranges once, during static initialisation, and returns references to
 * those same objects on every call.
 */
#include "framework/core/ParamIds.h"

#include "plugin_base/params/ParamUtils.h"

namespace cmn::ParamIds
{
namespace
{
juce::NormalisableRange<float> centredRange (float min, float max, float centre)
{
    // Interval 0 keeps values continuous; the skew puts `centre` at mid-travel, so for 500..22000
    // a normalised 0.5 maps to 1200 Hz.
    return { min, max, 0.0f, kvb::ParamUtils::skewForCentre (min, max, centre) };
}

// Built during static initialisation so audio code never pays for the first use.
const juce::NormalisableRange<float> fuzzFrequency = centredRange (500.0f, 22000.0f, 1200.0f);
const juce::NormalisableRange<float> fuzzFactor = centredRange (0.4f, 2.0f, 1.0f);
const juce::NormalisableRange<float> fuzzLevel = centredRange (-60.0f, 0.0f, -9.0f);
} // namespace

const juce::NormalisableRange<float>& fuzzFrequencyRange() { return fuzzFrequency; }
const juce::NormalisableRange<float>& fuzzFactorRange() { return fuzzFactor; }
const juce::NormalisableRange<float>& fuzzLevelRange() { return fuzzLevel; }
} // namespace cmn::ParamIds
