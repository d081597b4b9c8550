/*
 * Implements a one-pole envelope follower. prepare turns the sample rate into a time scale, and
 * setAttackRelease turns times into per-sample coefficients. process rectifies and averages the
 * channels, then steps the envelope one sample at a time.
 */
#include "plugin_base/LevelDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kvb
{

void LevelDetector::prepare (double sampleRate, int maximumBlockSize)
{
    // setAttackRelease reads this only when called, so call it after prepare; a later rate change
    // keeps the old coefficients.
    timeScale = (float) (-1000.0 / sampleRate);
    juce::ignoreUnused (maximumBlockSize);
    reset();
}

float LevelDetector::coefficientFor (float timeMs) const noexcept
{
    if (! (timeMs >= 0.001f))
        return 0.0f;
    // For 10 ms at 48 kHz, exp (-1000 / 48000 / 10) gives a coefficient of about 0.00208.
    return 1.0f - std::exp (timeScale / timeMs);
}

void LevelDetector::setAttackRelease (float attackMs, float releaseMs)
{
    attackCoeff = coefficientFor (attackMs);
    releaseCoeff = coefficientFor (releaseMs);
}

float LevelDetector::processSample (float x) noexcept
{
    const auto c = rising ? attackCoeff : releaseCoeff;
    const auto next = envelope + (x - envelope) * c;
    // An equal step counts as falling, so the next sample takes the release coefficient.
    rising = next > envelope;
    envelope = next;
    return next;
}

void LevelDetector::process (const float* const* input, int numChannels, int numSamples, float* output) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
        output[i] = std::abs (input[0][i]);

    if (numChannels > 1)
    {
        for (int c = 1; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                output[i] += std::abs (input[c][i]);

        const auto scale = 1.0f / (float) numChannels;
        for (int i = 0; i < numSamples; ++i)
            output[i] *= scale;
    }

    for (int i = 0; i < numSamples; ++i)
        output[i] = processSample (output[i]);
}

} // namespace kvb
