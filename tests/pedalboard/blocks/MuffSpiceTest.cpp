#include "MuffMeasure.h"
#include "pedalboard/blocks/MuffInOut.h"
#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>

#include <cstdio>

// The fuzz path built from its parts (input low-pass and gain, one or two stages, output
// high-pass and level) against the circuit simulator's tables, at 4 x 48 kHz.
namespace
{
using namespace muff_measure;

constexpr double renderRate = 192000.0;
constexpr float levelGain = 4.4668365f;

struct Path
{
    gsc::MuffInOut io;
    gsc::MuffStage stages[2];
    Case c;
    float G;
    int iterations;

    Path (const Case& cs, double fs, int N) : c (cs), G ((float) (2.0 * cs.capacitor * fs)), iterations (N)
    {
        io.prepare ((float) fs, c.cutoff, c.inputGain, outputGain());
        for (auto& s : stages)
            s.prepare ((float) fs);
    }

    float outputGain() const { return c.stages % 2 == 0 ? levelGain : -levelGain; }

    void process (std::vector<float>& x)
    {
        juce::ScopedNoDenormals noDenormals;
        constexpr int block = 512;
        for (size_t start = 0; start < x.size(); start += block)
        {
            const int n = (int) std::min<size_t> (block, x.size() - start);
            float* ch[] = { x.data() + start };
            juce::AudioBuffer<float> buffer (ch, 1, n);
            io.processInput (buffer, c.cutoff, c.inputGain);
            for (int s = 0; s < c.stages; ++s)
            {
                if (c.symmetric)
                    stages[s].processSymmetric (0, ch[0], n, G, iterations);
                else
                    stages[s].processAsymmetric (0, ch[0], n, G, c.k1, c.k2, iterations);
            }
            io.processOutput (buffer, outputGain());
        }
    }
};

Render renderer (const Case& c, double fs, int N)
{
    return [c, fs, N] (std::vector<float>& x) {
        Path path (c, fs, N);
        std::vector<float> lead ((size_t) (0.1 * fs), 0.0f);  // settle the bias point
        path.process (lead);
        path.process (x);
    };
}
} // namespace

TEST (MuffSpice, SmallSignalGainMatchesCircuit)
{
    const auto cases = loadCases();
    ASSERT_EQ (cases.size(), 10u);
    for (const auto& c : cases)
        {
            // Each block's default: the drive runs 4 Newton steps, the clipper 8.
            const int N = c.symmetric ? 4 : 8;
            const auto render = renderer (c, renderRate, N);
            for (auto [hz, spiceDb] : c.ac)
            {
                const double db = gainDb (render, renderRate, hz);
                const double tolerance = hz <= 3000.0f ? 0.2 : 0.5;
                std::printf ("[ac] %-17s %6.0f Hz  spice %8.3f dB  model %8.3f dB  diff %+.3f dB\n",
                                 c.name.toRawUTF8(), hz, spiceDb, db, db - spiceDb);
                EXPECT_NEAR (db, spiceDb, tolerance) << c.name << " N " << N << " at " << hz << " Hz";
            }
        }
}

TEST (MuffSpice, HarmonicsOfSineMatchCircuit)
{
    for (const auto& c : loadCases())
        {
            const int N = c.symmetric ? 4 : 8;
            const auto render = renderer (c, renderRate, N);
            for (const auto& f : c.four)
            {
                const auto h = sineHarmonics (render, renderRate, f.amplitude, 0);
                const double fundDb = 20.0 * std::log10 (h.h[1] / f.h1);
                const double spice[] = { 0, f.h1, f.h2, f.h3, 0, f.h5 };
                SCOPED_TRACE (testing::Message() << c.name << " N " << N << " amplitude " << f.amplitude);
                EXPECT_NEAR (fundDb, 0.0, 0.25);
                EXPECT_NEAR (h.thd(), f.thd, 1.0);
                std::printf ("[four] %-17s N%d %5.2f V  fund %+.3f dB  thd %6.2f%% (spice %6.2f%%)", c.name.toRawUTF8(), N,
                             f.amplitude, fundDb, h.thd(), f.thd);
                for (int k : { 2, 3, 5 })
                {
                    const double spiceRatio = spice[k] / f.h1;
                    const double ratio = h.h[k] / h.h[1];
                    std::printf ("  h%d %+.1f%%", k, 100.0 * (ratio / spiceRatio - 1.0));
                    // Harmonics below -60 dB sit in the simulator's numerical floor.
                    if (spiceRatio > 1.0e-3)
                        EXPECT_NEAR (ratio / spiceRatio, 1.0, 0.1) << "harmonic " << k;
                }
                std::printf ("\n");
            }
        }
}
