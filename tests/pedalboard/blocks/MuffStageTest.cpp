/*
 * Checks that MuffStage::processCascade, which advances several stages over several channels
 * together, gives bit-for-bit the same samples as calling each stage's process on each channel in
 * turn. Two arrays of stages, a and b, are prepared alike; a is run stage by stage and b through
 * the cascade. Both run over the same three consecutive blocks, so the state each stage carries
 * from one block into the next is compared too. Controls read G, and in the asymmetric case k1 and
 * k2, from per-index arrays, and can point at an inverse table built from index 0.
 */
#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// The wavefront cascade must give exactly what running each stage over the block in turn
// gives, for every stage count, channel count, step cap, both forms of G and both first
// guesses: a solve's result does not depend on the other solves running in lock step with it.
TEST (MuffStage, CascadeEqualsStageByStage)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr float fs = 96000.0f;
    constexpr int n = 700;
    std::vector<float> G (n), k1 (n), k2 (n);
    for (int i = 0; i < n; ++i)
    {
        // G ramps linearly over the n indices: at 96 kHz it runs from 2 · 270e-12 · 96000 ≈
        // 5.18e-5 up to just under 2 · 670e-12 · 96000 ≈ 1.29e-4.
        G[(size_t) i] = 2.0f * (270e-12f + 400e-12f * (float) i / n) * fs;
        // k1 falls from 2 / VT towards 0.5 / VT and k2 rises from 0.2 / VT towards 1.2 / VT; they
        // reach the controls only when symmetric is false.
        k1[(size_t) i] = (2.0f - 1.5f * (float) i / n) / gsc::MuffSolver::VT;
        k2[(size_t) i] = (0.2f + (float) i / n) / gsc::MuffSolver::VT;
    }

    for (int stages = 1; stages <= 4; ++stages)
        for (int channels = 1; channels <= 2; ++channels)
            for (int N : { 4, 8 })
                for (bool perSample : { false, true })
                    for (bool symmetric : { true, false })
                        for (bool tabled : { false, true })
                    {
                        if (tabled && perSample)
                            continue;  // the table serves block-wide coefficients only
                        // All four stages of both arrays are prepared, so every stage the cascade
                        // uses starts from the same fresh state as its counterpart in a.
                        gsc::MuffStage a[4], b[4];
                        for (int s = 0; s < 4; ++s)
                        {
                            a[s].prepare (fs);
                            b[s].prepare (fs);
                        }
                        std::vector<float> x[2], y[2];
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            // Channel 1 is a negated, quieter sine at twice the frequency, so the
                            // two channels never carry the same samples.
                            for (int i = 0; i < 3 * n; ++i)
                                x[ch].push_back ((ch == 0 ? 1.0f : -0.6f) * std::sin (0.01f * (float) i * (float) (ch + 1)));
                            y[ch] = x[ch];
                        }
                        gsc::MuffStage::Controls controls;
                        controls.G = G.data();
                        controls.perSample = perSample;
                        if (! symmetric)
                        {
                            controls.k1 = k1.data();
                            controls.k2 = k2.data();
                        }
                        gsc::MuffInverseTable table;
                        if (tabled)
                        {
                            // The table is built from the controls at index 0 only, which is why
                            // the per-sample combinations skip it.
                            table.build (controls.at (0));
                            controls.inverse = &table;
                        }
                        for (int block = 0; block < 3; ++block)
                        {
                            const int start = block * n;
                            // Stage is the outer loop, so each stage finishes a whole block on
                            // every channel before the next stage reads it.
                            for (int s = 0; s < stages; ++s)
                                for (int ch = 0; ch < channels; ++ch)
                                    a[s].process (ch, x[ch].data() + start, n, controls, N);
                            float* ptr[] = { y[0].data() + start, y[1].data() + start };
                            gsc::MuffStage::processCascade (b, stages, ptr, channels, n, controls, N);
                        }
                        // ASSERT_EQ on the vectors demands exact equality of every sample, not
                        // closeness.
                        for (int ch = 0; ch < channels; ++ch)
                            ASSERT_EQ (x[ch], y[ch]) << stages << " stages, " << channels << " channels, N " << N
                                                     << (perSample ? " per sample" : "")
                                                     << (symmetric ? "" : " asymmetric") << (tabled ? " tabled" : "");
                    }
}
