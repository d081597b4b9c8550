#include "pedalboard/blocks/MuffSection.h"

#include <algorithm>
#include <cmath>

namespace gsc
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float outputCornerRadPerSec = 100.53097f;  // 2 pi x 16 Hz
constexpr float outputCornerInverse = 0.009947184f;  // 1 / outputCornerRadPerSec
constexpr float couplingZeroTau = 0.01f;             // s, numerator time constant
constexpr float couplingPoleTau = 0.011f;            // s, pole time constant
} // namespace

void MuffSection::designLowPass (float cutoffHz, float sampleRate) noexcept
{
    const float fc = std::clamp (cutoffHz, 1.0f, maxLowPassCutoff (sampleRate));
    const float w = twoPi * fc;
    const float K = w / std::tan (w / (2.0f * sampleRate));
    const float kw = K / w;
    const float n = 1.0f / (kw + 1.0f);
    b0 = n;
    b1 = n;
    a1 = (1.0f - kw) * n;
}

void MuffSection::designCouplingHighPass (float sampleRate) noexcept
{
    const float K = 2.0f * sampleRate;
    const float n = 1.0f / (couplingPoleTau * K + 1.0f);
    b0 = couplingZeroTau * K * n;
    b1 = -couplingZeroTau * K * n;
    a1 = (1.0f - couplingPoleTau * K) * n;
}

void MuffSection::designOutputHighPass (float sampleRate) noexcept
{
    const float w = outputCornerRadPerSec;
    const float K = w / std::tan (w / (2.0f * sampleRate));
    const float k = K * outputCornerInverse;
    const float n = 1.0f / (k + 1.0f);
    b0 = k * n;
    b1 = -k * n;
    a1 = (1.0f - k) * n;
}

void MuffSection::processBlock (float* samples, int numSamples) noexcept
{
    // The state recursion written as s' = (b1 - a1 b0) x - a1 s and, over two samples,
    // s'' = c x' - a1 c x + a1^2 s: only one multiply-add per two samples waits on the
    // last, instead of two per sample. In double, as in processSample: the 16 Hz pole
    // is too close to 1 at high rates for a float state.
    const double db0 = b0, da1 = a1;
    const double c = (double) b1 - da1 * db0;
    const double a1c = da1 * c, a1a1 = da1 * da1;
    double state = s;
    int i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        const double x0 = samples[i], x1 = samples[i + 1];
        samples[i] = (float) (db0 * x0 + state);
        samples[i + 1] = (float) (db0 * x1 + (c * x0 - da1 * state));
        state = (c * x1 - a1c * x0) + a1a1 * state;
    }
    if (i < numSamples)
    {
        const double x = samples[i];
        samples[i] = (float) (db0 * x + state);
        state = c * x - da1 * state;
    }
    s = state;
}

} // namespace gsc
