/*
 * Envelope follower: prepare sets the time scale that setAttackRelease turns into coefficients.
 * process rectifies and averages the channels, then steps the envelope. It carries level and
 * direction between blocks, continuing where processSample or the last block stopped.
 */
#include "plugin_base/dsp/LevelDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kvb
{

void LevelDetector::prepare (double sampleRate, int maximumBlockSize)
{
    timeScale = (float) (-1000.0 / sampleRate);
    juce::ignoreUnused (maximumBlockSize);
    reset();
}

float LevelDetector::coefficientFor (float timeMs) const noexcept
{
    if (! (timeMs >= 0.001f))
        return 0.0f;
    // NaN also fails the test above; a 0 coefficient keeps the envelope where it is.
    return 1.0f - std::exp (timeScale / timeMs);
}

void LevelDetector::setAttackRelease (float attackMs, float releaseMs)
{
    attackCoeff = coefficientFor (attackMs);
    releaseCoeff = coefficientFor (releaseMs);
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

        // Two channels at 0.5 and -0.3 give (0.5 + 0.3) * 0.5 = 0.4.
        const auto scale = 1.0f / (float) numChannels;
        for (int i = 0; i < numSamples; ++i)
            output[i] *= scale;
    }

    // The follower's step, on locals: a call per sample through the virtual slot would keep
    // the state in memory and cost more than the step itself.
    auto env = envelope;
    auto up = rising;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto next = env + (output[i] - env) * (up ? attackCoeff : releaseCoeff);
        // An equal step counts as falling, so the next sample takes the release coefficient.
        up = next > env;
        env = next;
        output[i] = next;
    }
    // Written back so the next block or processSample call continues from here.
    envelope = env;
    rising = up;
}

} // namespace kvb
