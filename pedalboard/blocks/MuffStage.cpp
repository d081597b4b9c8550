#include "pedalboard/blocks/MuffStage.h"

namespace gsc
{

void MuffStage::prepare (float sampleRate) noexcept
{
    fs = sampleRate;
    for (auto& s : coupling)
        s.designCouplingHighPass (fs);
    reset();
}

void MuffStage::reset() noexcept
{
    for (auto& s : coupling)
        s.reset();
    V.fill (0.0f);
    c.fill (0.0f);
}

template <int N, bool perSample>
void MuffStage::runSymmetric (int channel, float* samples, int numSamples, const float* G) noexcept
{
    auto& section = coupling[(size_t) channel];
    float v = V[(size_t) channel];
    float h = c[(size_t) channel];
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = perSample ? G[i] : G[0];
        const float y = section.processSample (samples[i]);
        v = MuffSolver::solveSymmetric<N> (y, v, h, g);
        h = 2.0f * g * (v - MuffSolver::Vd) - h;
        samples[i] = v;
    }
    V[(size_t) channel] = v;
    c[(size_t) channel] = h;
}

template <int N, bool perSample>
void MuffStage::runAsymmetric (int channel, float* samples, int numSamples,
                               const float* G, const float* k1, const float* k2) noexcept
{
    auto& section = coupling[(size_t) channel];
    float v = V[(size_t) channel];
    float h = c[(size_t) channel];
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = perSample ? i : 0;
        const float g = G[j];
        const float y = section.processSample (samples[i]);
        v = MuffSolver::solveAsymmetric<N> (y, v, h, g, k1[j], k2[j]);
        h = 2.0f * g * (v - MuffSolver::Vd) - h;
        samples[i] = v;
    }
    V[(size_t) channel] = v;
    c[(size_t) channel] = h;
}

template <int S, int C, int N, bool perSample>
void MuffStage::runCascade (MuffStage* stages, float* const* channels, int numSamples, const float* G) noexcept
{
    float v[S][C], h[S][C];
    for (int s = 0; s < S; ++s)
        for (int ch = 0; ch < C; ++ch)
        {
            v[s][ch] = stages[s].V[(size_t) ch];
            h[s][ch] = stages[s].c[(size_t) ch];
        }

    // At step t stage s works on sample t - s, which stage s - 1 finished at step t - 1.
    for (int t = 0; t < numSamples + S - 1; ++t)
        for (int s = 0; s < S; ++s)
        {
            const int i = t - s;
            if (i < 0 || i >= numSamples)
                continue;
            const float g = perSample ? G[i] : G[0];
            for (int ch = 0; ch < C; ++ch)
            {
                const float y = stages[s].coupling[(size_t) ch].processSample (channels[ch][i]);
                v[s][ch] = MuffSolver::solveSymmetric<N> (y, v[s][ch], h[s][ch], g);
                h[s][ch] = 2.0f * g * (v[s][ch] - MuffSolver::Vd) - h[s][ch];
                channels[ch][i] = v[s][ch];
            }
        }

    for (int s = 0; s < S; ++s)
        for (int ch = 0; ch < C; ++ch)
        {
            stages[s].V[(size_t) ch] = v[s][ch];
            stages[s].c[(size_t) ch] = h[s][ch];
        }
}

namespace
{
using CascadeFn = void (*) (MuffStage*, float* const*, int, const float*);
} // namespace

void MuffStage::processSymmetricCascade (MuffStage* stages, int numStages, float* const* channels, int numChannels,
                                         int numSamples, const float* G, bool perSample, int iterations) noexcept
{
    // [stages - 1][channels - 1][8 steps][per sample]
    static constexpr CascadeFn table[4][2][2][2] = {
#define KG_CASCADE_ROW(S, C) \
    { { &MuffStage::runCascade<S, C, 4, false>, &MuffStage::runCascade<S, C, 4, true> }, \
      { &MuffStage::runCascade<S, C, 8, false>, &MuffStage::runCascade<S, C, 8, true> } }
        { KG_CASCADE_ROW (1, 1), KG_CASCADE_ROW (1, 2) },
        { KG_CASCADE_ROW (2, 1), KG_CASCADE_ROW (2, 2) },
        { KG_CASCADE_ROW (3, 1), KG_CASCADE_ROW (3, 2) },
        { KG_CASCADE_ROW (4, 1), KG_CASCADE_ROW (4, 2) },
#undef KG_CASCADE_ROW
    };
    if (numStages < 1 || numStages > 4 || numChannels < 1 || numChannels > maxChannels)
        return;
    table[numStages - 1][numChannels - 1][iterations == 8 ? 1 : 0][perSample ? 1 : 0] (stages, channels, numSamples, G);
}

void MuffStage::processSymmetric (int channel, float* samples, int numSamples, float G, int iterations) noexcept
{
    if (iterations == 8)
        runSymmetric<8, false> (channel, samples, numSamples, &G);
    else
        runSymmetric<4, false> (channel, samples, numSamples, &G);
}

void MuffStage::processSymmetric (int channel, float* samples, int numSamples, const float* G, int iterations) noexcept
{
    if (iterations == 8)
        runSymmetric<8, true> (channel, samples, numSamples, G);
    else
        runSymmetric<4, true> (channel, samples, numSamples, G);
}

void MuffStage::processAsymmetric (int channel, float* samples, int numSamples,
                                   float G, float k1, float k2, int iterations) noexcept
{
    if (iterations == 8)
        runAsymmetric<8, false> (channel, samples, numSamples, &G, &k1, &k2);
    else
        runAsymmetric<4, false> (channel, samples, numSamples, &G, &k1, &k2);
}

void MuffStage::processAsymmetric (int channel, float* samples, int numSamples,
                                   const float* G, const float* k1, const float* k2, int iterations) noexcept
{
    if (iterations == 8)
        runAsymmetric<8, true> (channel, samples, numSamples, G, k1, k2);
    else
        runAsymmetric<4, true> (channel, samples, numSamples, G, k1, k2);
}

} // namespace gsc
