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
