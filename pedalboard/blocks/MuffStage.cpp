/*
 * Runs fuzz gain stages sample by sample: the coupling high-pass, then a Newton solve from a
 * predicted or tabulated first guess, then the capacitor history update. runCascade does the work:
 * it copies each stage's per-channel state into locals, sweeps a wavefront where stage s handles
 * sample t - s at step t, and writes the state back. processCascade and process only choose its
 * template instance. prepare must run first, since it designs the coupling sections for the rate.
 */
#include "pedalboard/blocks/MuffStage.h"

#include <algorithm>

namespace gsc
{
namespace
{
// The largest predicted move of v that the slope prediction is trusted for; beyond it the inverse
// table, when usable, gives the guess.
constexpr float predictionReach = 2.0e-3f;  // V
} // namespace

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
    drive.fill (0.0f);
    slope.fill (0.0f);
}

template <int S, int C, int N, bool perSample>
void MuffStage::runCascade (MuffStage* stages, float* const* channels, int firstChannel, int numSamples,
                            const Controls& controls) noexcept
{
    constexpr int L = S * C;
    using Lane = MuffSolver::Lane;
    constexpr float Vd = MuffSolver::Vd;

    // Lane l = s * C + ch; the state lives in locals for the block.
    float v[L], h[L], d[L], m[L];
    for (int s = 0; s < S; ++s)
        for (int ch = 0; ch < C; ++ch)
        {
            const auto k = (size_t) (firstChannel + ch);
            v[s * C + ch] = stages[s].V[k] - Vd;
            h[s * C + ch] = stages[s].c[k];
            d[s * C + ch] = stages[s].drive[k];
            m[s * C + ch] = stages[s].slope[k];
        }

    const auto shared = controls.at (0);
    const MuffInverseTable* table = nullptr;
    // The table serves only block-wide coefficients that it matches exactly; otherwise every guess
    // stays the prediction.
    if (! perSample && controls.inverse != nullptr && controls.inverse->isFor (shared))
        table = controls.inverse;

    // At step t stage s works on sample t - s, which stage s - 1 finished at step t - 1.
    for (int t = 0; t < numSamples + S - 1; ++t)
    {
        Lane lanes[L];
        float drives[L] {};
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l)
        {
            const int s = l / C, ch = l % C;
            const int i = t - s;
            // Lanes of stages that have not reached the block (i < 0) or have left it take no
            // part; with one stage every step has a sample. E.g. S = 3 over 4 samples: steps 0 to
            // 5, and stage 2 runs at steps 2 to 5.
            if (S > 1 && (i < 0 || i >= numSamples))
            {
                lanes[l].skip();
                continue;
            }
            // Stage s > 0 reads the sample that stage s - 1 wrote on the previous step; every read
            // of a step comes before the write loop below, so no stage sees a sample it wrote
            // itself.
            const float y = stages[s].coupling[(size_t) (firstChannel + ch)].processSample (channels[ch][i]);
            drives[l] = y - MuffSolver::Rf * h[l];
            // The prediction is the shorter way to the first step (measured: a table lookup
            // on every sample made smooth, oversampled signals slower); the table takes
            // over when the predicted move is large enough that the prediction's curvature
            // error could cost more steps than the cap allows.
            float guess = v[l] + m[l] * (drives[l] - d[l]);
            if (table != nullptr && std::abs (guess - v[l]) > predictionReach) [[unlikely]]
                guess = table->guess (MuffSolver::A * drives[l] - Vd);
            // The previous solution is the fallback when the guess is not a number; in per-sample
            // mode the bracket uses sample i's coefficients.
            lanes[l].begin (y, h[l], guess, v[l], perSample ? controls.at (i) : shared);
        }

        int steps = 0;
        if constexpr (perSample)
        {
            // Each stage may be on a sample of its own coefficients.
            for (int l = 0; l < L; ++l)
                if (! lanes[l].done)
                {
                    Lane one[1] = { lanes[l] };
                    // t - l / C is this lane's sample i, so the solve uses the same coefficients
                    // as its bracket; steps reports the slowest lane.
                    steps = std::max (steps, MuffSolver::solve<N> (one, controls.at (t - l / C)));
                    lanes[l] = one[0];
                }
        }
        else
        {
            steps = MuffSolver::solve<N> (lanes, shared);
        }
        if (controls.count != nullptr)
        {
            // Adds L solves per step, edge lanes that were skipped included.
            controls.count->solves += L;
            controls.count->steps += steps;
            controls.count->most = std::max (controls.count->most, steps);
        }

#pragma GCC unroll 8
        for (int l = 0; l < L; ++l)
        {
            const int s = l / C, ch = l % C;
            const int i = t - s;
            if (S > 1 && (i < 0 || i >= numSamples))
                continue;
            const float G = perSample ? controls.G[i] : shared.G;
            v[l] = lanes[l].v;
            // Trapezoidal capacitor history c' = 2 G v - c: G = 1e-6 S, v = 0.5 V and c = 2e-7 A
            // give 8e-7 A.
            h[l] = 2.0f * G * v[l] - h[l];
            d[l] = drives[l];
            // The drive and slope stored here are what the next sample's prediction moves from.
            m[l] = lanes[l].slope();
            // Written in place, so the next stage reads it on the next step.
            channels[ch][i] = v[l] + Vd;
        }
    }

    // Back into the stages, so the next block continues every history.
    for (int s = 0; s < S; ++s)
        for (int ch = 0; ch < C; ++ch)
        {
            const auto k = (size_t) (firstChannel + ch);
            stages[s].V[k] = v[s * C + ch] + Vd;
            stages[s].c[k] = h[s * C + ch];
            stages[s].drive[k] = d[s * C + ch];
            stages[s].slope[k] = m[s * C + ch];
        }
}

namespace
{
using CascadeFn = void (*) (MuffStage*, float* const*, int, int, const MuffStage::Controls&);
} // namespace

void MuffStage::processCascade (MuffStage* stages, int numStages, float* const* channels, int numChannels,
                                int numSamples, const Controls& controls, int iterations) noexcept
{
    // [stages - 1][channels - 1][8 steps][per sample]
    static constexpr CascadeFn table[maxStages][maxChannels][2][2] = {
#define KG_CASCADE_ROW(S, C) \
    { { &MuffStage::runCascade<S, C, 4, false>, &MuffStage::runCascade<S, C, 4, true> }, \
      { &MuffStage::runCascade<S, C, 8, false>, &MuffStage::runCascade<S, C, 8, true> } }
        { KG_CASCADE_ROW (1, 1), KG_CASCADE_ROW (1, 2) },
        { KG_CASCADE_ROW (2, 1), KG_CASCADE_ROW (2, 2) },
        { KG_CASCADE_ROW (3, 1), KG_CASCADE_ROW (3, 2) },
        { KG_CASCADE_ROW (4, 1), KG_CASCADE_ROW (4, 2) },
#undef KG_CASCADE_ROW
    };
    if (numStages < 1 || numStages > maxStages || numChannels < 1 || numChannels > maxChannels || numSamples <= 0)
        return;
    // Any iterations other than 8 selects the cap of 4; the cascade starts at channel 0, so
    // channel ch uses state slot ch.
    table[numStages - 1][numChannels - 1][iterations == 8 ? 1 : 0][controls.perSample ? 1 : 0] (
        stages, channels, 0, numSamples, controls);
}

void MuffStage::process (int channel, float* samples, int numSamples, const Controls& controls, int iterations) noexcept
{
    if (channel < 0 || channel >= maxChannels || numSamples <= 0)
        return;
    float* const channels[] = { samples };
    // Passing channel as firstChannel makes the one-element channel list use that channel's
    // coupling section and state slot.
    if (iterations == 8)
        (controls.perSample ? &runCascade<1, 1, 8, true> : &runCascade<1, 1, 8, false>) (this, channels, channel, numSamples, controls);
    else
        (controls.perSample ? &runCascade<1, 1, 4, true> : &runCascade<1, 1, 4, false>) (this, channels, channel, numSamples, controls);
}

} // namespace gsc
