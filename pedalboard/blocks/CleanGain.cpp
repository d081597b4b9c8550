/*
 * Scales every channel by a factor taken from either the ±18 dB gain or the extended −60 to 30 dB
 * gain, chosen by extend, and negates it when invert is set. At −60 dB or below the factor is
 * zero. process compares the new factor with the last target and, when it has moved, starts a
 * linear glide of rampLength samples from the current factor. Without a glide, the whole buffer
 * takes one applyGain. prepare sets the glide length from the rate and jumps straight to the
 * target.
 */
#include "pedalboard/blocks/CleanGain.h"

#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/GainDBParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <cmath>
#include <limits>

namespace gsc
{
namespace
{
constexpr float silenceDb = -60.0f;

// Relative comparison: the values are equal within float epsilon times the larger magnitude, or
// within the smallest normal float near zero, so 0 equals 0.
bool approximatelyEqual (float a, float b) noexcept
{
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

template <typename Parameter>
Parameter* find (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = dynamic_cast<Parameter*> (tree.getParameter (id));
    jassert (p != nullptr);
    return p;
}
} // namespace

juce::String CleanGain::extendedGainText (float db)
{
    // −60 dB and below reads as −inf, matching the zero factor used in processing.
    if (db <= silenceDb)
        return "-inf dB";
    return kvb::FloatParameter::twoDecimals (db) + " dB";
}

EffectBase::ParameterList CleanGain::createParameters()
{
    auto list = createOnOffParameterList();
    // The fixed-range gain: −18 to 18 dB, default 0.
    kvb::ParamUtils::addGainDBParameter (list, { "gain", 0 }, {}, -18.0f, 18.0f, 0.0f, -1000.0f);

    // Skew that puts 0 dB in the middle of the -60..30 dB travel.
    juce::NormalisableRange<float> extendedRange (-60.0f, 30.0f, 0.0f, kvb::ParamUtils::skewForCentre (-60.0f, 30.0f, 0.0f));
    list.push_back (std::make_unique<kvb::FloatParameter> (juce::ParameterID { "gain_extended", 0 }, juce::String(),
                                                           extendedRange, 0.0f, &CleanGain::extendedGainText,
                                                           &kvb::FloatParameter::numberAtStart));
    kvb::ParamUtils::addBoolParameter (list, { "invert", 0 }, {}, false);
    kvb::ParamUtils::addBoolParameter (list, { "extend", 0 }, {}, false);
    return list;
}

CleanGain::CleanGain (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    auto& tree = getParameterTree();
    gain = find<kvb::FloatParameter> (tree, "gain");
    gainExtended = find<kvb::FloatParameter> (tree, "gain_extended");
    invert = find<kvb::BoolParameter> (tree, "invert");
    extend = find<kvb::BoolParameter> (tree, "extend");
}

void CleanGain::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // A non-positive rate keeps the old glide length; otherwise any glide in progress ends by
    // jumping to the target.
    if (sampleRate > 0.0)
    {
        rampLength = (int) std::floor (rampSeconds * sampleRate);
        current = target;
        stepsLeft = 0;
    }
}

float CleanGain::getTargetFactor() const noexcept
{
    const float sign = invert->get() ? -1.0f : 1.0f;
    const float db = extend->get() ? gainExtended->getModulatedValue() : gain->getModulatedValue();
    // For example, −6 dB gives 10^(−0.3) ≈ 0.501, or −0.501 when inverted.
    if (db <= silenceDb)
        return 0.0f;
    return sign * std::pow (10.0f, db / 20.0f);
}

void CleanGain::process (juce::AudioBuffer<float>& buffer)
{
    const auto g = getTargetFactor();
    // A new glide starts only when the target moves; a move in mid-glide starts from the present
    // value.
    if (! approximatelyEqual (g, target))
    {
        // With a zero length, as before any prepare with a positive rate, the factor jumps.
        if (rampLength <= 0)
        {
            current = target = g;
            stepsLeft = 0;
        }
        else
        {
            target = g;
            stepsLeft = rampLength;
            // For example, from 1.0 to 0.5 over 100 samples the step is −0.005.
            step = (target - current) / (float) rampLength;
        }
    }

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();

    if (stepsLeft <= 0)
    {
        buffer.applyGain (current);
        return;
    }

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        if (stepsLeft > 0)
        {
            // The last sample of the glide is set to the target itself, so rounding in the
            // repeated additions leaves no drift.
            if (--stepsLeft > 0)
                current += step;
            else
                current = target;
        }
        for (int c = 0; c < channels; ++c)
            data[c][i] *= current;
    }
}

} // namespace gsc
