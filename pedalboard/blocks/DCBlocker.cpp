/*
 * A second-order high-pass in trapezoidal state-variable form, with a pair of integrator states
 * for each of at most two channels. The constructor finds the frequency parameter and designs
 * coefficients at the default rate. prepare stores the rate, clears both states and redesigns.
 * process reads the modulated cutoff once per block, redesigns, then filters each channel sample
 * by sample and writes the states back.
 */
#include "pedalboard/blocks/DCBlocker.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/FreqHzParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <cmath>

namespace gsc
{
namespace
{
EffectBase::ParameterList createParameters()
{
    auto list = EffectBase::createOnOffParameterList();
    kvb::ParamUtils::addFreqHzParameter (list, { "freq", 0 }, "Frequency", 5.0f, 50.0f, 27.5f, 30.0f);
    return list;
}

// Above half the sample rate tan() turns negative and the filter unstable.
constexpr float maxCutoffRatio = 0.49f;
} // namespace

DCBlocker::DCBlocker (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    frequency = dynamic_cast<kvb::FloatParameter*> (getParameterTree().getParameter ("freq"));
    jassert (frequency != nullptr);
    updateCoefficients();
}

float DCBlocker::getEffectiveCutoff() const noexcept
{
    return juce::jmin (cutoff, maxCutoffRatio * (float) sampleRate);
}

void DCBlocker::updateCoefficients() noexcept
{
    // Prewarped integrator gain tan(pi fc / fs): at 27.5 Hz and 48 kHz the angle is about 0.0018,
    // so g is about 0.0018 and very close to the angle.
    g = std::tan (getEffectiveCutoff() * 3.1415927f / (float) sampleRate);
    // Each divide is done once here, so the sample loop only multiplies and adds; a2 to a4 are all
    // built from a1.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    a4 = a1 * (g + k);
}

void DCBlocker::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Clearing the states keeps a rate change from carrying a signal shaped at the old rate.
    ic1.fill (0.0f);
    ic2.fill (0.0f);
    updateCoefficients();
}

void DCBlocker::process (juce::AudioBuffer<float>& buffer)
{
    // Modulation takes effect only at block edges, and the coefficients stay fixed inside a block.
    cutoff = frequency->getModulatedValue();
    updateCoefficients();

    const int n = buffer.getNumSamples();
    // Only the first two channels are filtered. Any further channels pass through untouched.
    const int channels = juce::jmin (buffer.getNumChannels(), (int) ic1.size());
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        float s1 = ic1[(size_t) c], s2 = ic2[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            // The output is the high-pass: the input less the second state, less a4 times the
            // first state.
            const float u = x[i] - s2;
            x[i] = a1 * u - a4 * s1;
            // This uses the old s1, so it must be computed before s1 is overwritten on the next
            // line.
            const float newS2 = 2.0f * (a3 * u + a2 * s1 + s2) - s2;
            s1 = 2.0f * (a1 * s1 + a2 * u) - s1;
            s2 = newS2;
        }

        // A non-finite input would otherwise stay in the state for good.
        if (! std::isfinite (s1) || ! std::isfinite (s2))
            s1 = s2 = 0.0f;
        ic1[(size_t) c] = s1;
        ic2[(size_t) c] = s2;
    }
}

} // namespace gsc
