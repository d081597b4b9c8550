#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// The wavefront cascade must give exactly what running each stage over the block in turn
// gives, for every stage count, channel count, step count and both forms of G.
TEST (MuffStage, CascadeEqualsStageByStage)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr float fs = 96000.0f;
    constexpr int n = 700;
    std::vector<float> G (n);
    for (int i = 0; i < n; ++i)
        G[(size_t) i] = 2.0f * (270e-12f + 400e-12f * (float) i / n) * fs;

    for (int stages = 1; stages <= 4; ++stages)
        for (int channels = 1; channels <= 2; ++channels)
            for (int N : { 4, 8 })
                for (bool perSample : { false, true })
                {
                    gsc::MuffStage a[4], b[4];
                    for (int s = 0; s < 4; ++s)
                    {
                        a[s].prepare (fs);
                        b[s].prepare (fs);
                    }
                    std::vector<float> x[2], y[2];
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int i = 0; i < 3 * n; ++i)
                            x[ch].push_back ((ch == 0 ? 1.0f : -0.6f) * std::sin (0.01f * (float) i * (float) (ch + 1)));
                        y[ch] = x[ch];
                    }
                    for (int block = 0; block < 3; ++block)
                    {
                        const int start = block * n;
                        for (int s = 0; s < stages; ++s)
                            for (int ch = 0; ch < channels; ++ch)
                                if (perSample)
                                    a[s].processSymmetric (ch, x[ch].data() + start, n, G.data(), N);
                                else
                                    a[s].processSymmetric (ch, x[ch].data() + start, n, G[0], N);
                        float* ptr[] = { y[0].data() + start, y[1].data() + start };
                        gsc::MuffStage::processSymmetricCascade (b, stages, ptr, channels, n, G.data(), perSample, N);
                    }
                    for (int ch = 0; ch < channels; ++ch)
                        ASSERT_EQ (x[ch], y[ch]) << stages << " stages, " << channels << " channels, N " << N
                                                 << (perSample ? " per sample" : "");
                }
}
