/*
 * Turns a bound source into per-sample values for each block. The source is a raw atomic or a
 * FloatParameter's modulated value. update reads the source and calls processBlock. processBlock
 * applies the transform, starts a linear ramp when the target changes, and writes the block buffer
 * that getBlock exposes. Binding and prepare both jump straight to the current value, so a new
 * binding or sample rate never ramps in from a stale one.
 */
#include "plugin_base/params/SmoothedParamSource.h"

#include "plugin_base/params/FloatParameter.h"

#include <cmath>
#include <limits>

namespace kvb
{
namespace
{
bool approximatelyEqual (float a, float b) noexcept
{
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

SmoothedParamSource::SmoothedParamSource()
    : transform ([] (float v) { return v; })
{
    // A one-sample buffer means block is never null, even before prepare.
    storage.resize (1, 0.0f);
    block = storage.data();
}

void SmoothedParamSource::bindParameter (const FloatParameter* parameter)
{
    parameterSource = parameter;
    rawSource = nullptr;
    jumpTo (transform (readSource()));
}

void SmoothedParamSource::bindRawValue (const std::atomic<float>* value)
{
    rawSource = value;
    parameterSource = nullptr;
    jumpTo (transform (readSource()));
}

float SmoothedParamSource::readSource() const noexcept
{
    if (rawSource != nullptr)
        return rawSource->load (std::memory_order_relaxed);
    if (parameterSource != nullptr)
        return parameterSource->getModulatedValue();
    // With nothing bound, the current value is returned, which leaves the smoother where it is.
    return current;
}

void SmoothedParamSource::jumpTo (float value) noexcept
{
    current = target = value;
    countdown = 0;
    smoothing = false;
}

void SmoothedParamSource::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // resize may reallocate, so block is taken again from the new storage. At 0.05 s and 48000 Hz
    // a ramp lasts 2400 samples.
    storage.resize ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
    block = storage.data();
    stepsToTarget = (int) std::floor (rampSeconds * sampleRate);
    jumpTo (transform (readSource()));
}

void SmoothedParamSource::processBlock (float value, int n) noexcept
{
    const auto t = transform (value);
    // A retarget starts the ramp from wherever the current value is, mid-ramp included. Going from
    // 0 to 1 over 2400 steps gives a step of 1/2400.
    if (! approximatelyEqual (t, target))
    {
        // A ramp time shorter than one sample snaps to the new value.
        if (stepsToTarget <= 0)
        {
            current = target = t;
            countdown = 0;
        }
        else
        {
            target = t;
            countdown = stepsToTarget;
            step = (t - current) / (float) countdown;
        }
    }

    // Never write past the prepared buffer, whatever the caller asks for.
    n = juce::jlimit (0, (int) storage.size(), n);

    if (countdown <= 0)
    {
        smoothing = false;
        std::fill (block, block + n, target);
        return;
    }

    smoothing = true;
    for (int i = 0; i < n; ++i)
    {
        if (countdown > 0)
        {
            // The final step assigns the target exactly, so float drift cannot leave the value
            // short. Samples after the ramp ends in the block hold the target.
            if (--countdown > 0)
                current += step;
            else
                current = target;
        }
        block[i] = current;
    }
}

void SmoothedParamSource::update (int n) noexcept
{
    if (rawSource == nullptr && parameterSource == nullptr)
        return;
    processBlock (readSource(), n);
}

} // namespace kvb
