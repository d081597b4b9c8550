/*
 * Builds each fuzz block from a simulated case by mapping its capacitor, diode slopes, stage
 * count, gain and cutoff onto control values. It then renders fresh instances to compare
 * small-signal gain and sine harmonics with the simulator's tables. A symmetric case selects the
 * drive block, and any other case selects the clipper. The last test prepares blocks again at 1 to
 * 8 x 48 kHz, to check that low frequencies do not move and that high frequencies converge as the
 * rate rises.
 */
#include "support/BlockHarness.h"
#include "MuffMeasure.h"
#include "framework/core/ParamIds.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/MuffClipper.h"

#include <gtest/gtest.h>

#include <cstdio>

// Both fuzz blocks, with their controls set to each simulated case and the level at 0 dB,
// against the circuit simulator's tables, at 4 x 48 kHz.
namespace
{
using namespace muff_measure;

constexpr double renderRate = 192000.0;
constexpr int blockSize = 512;
constexpr float VT = 0.02585f;

std::unique_ptr<gsc::EffectBase> makeBlock (const Case& c)
{
    std::unique_ptr<gsc::EffectBase> block;
    if (c.symmetric)
    {
        block = std::make_unique<gsc::BigMuffDrive> (nullptr);
        // Smoothing maps capacitance linearly: 470 pF gives 0 and 670 pF gives 1.
        kgtest::setPlain (*block, "smoothing", (c.capacitor - 470e-12f) / 200e-12f);
        kgtest::setPlain (*block, "n_stages", (float) (c.stages - 1));
    }
    else
    {
        block = std::make_unique<gsc::MuffClipper> (nullptr);
        // Here 470 pF gives 0 and 940 pF gives 1.
        kgtest::setPlain (*block, "smoothing", c.capacitor / 470e-12f - 1.0f);
        // A slope of 1 / VT gives 0, twice that slope gives 1, and half of it gives -0.5.
        kgtest::setPlain (*block, "clip1", c.k1 * VT - 1.0f);
        kgtest::setPlain (*block, "clip2", c.k2 * VT - 1.0f);
    }
    // Gain and cutoff arrive in physical units and are converted to the 0 to 1 form through the
    // parameter ranges.
    kgtest::setPlain (*block, "sustain", cmn::ParamIds::fuzzFactorRange().convertTo0to1 (c.inputGain));
    kgtest::setPlain (*block, "harmonics", cmn::ParamIds::fuzzFrequencyRange().convertTo0to1 (c.cutoff));
    kgtest::setPlain (*block, "level", 1.0f);
    block->prepareNode (renderRate, blockSize);
    return block;
}

Render renderer (const Case& c)
{
    // The case is captured by value and each call builds a new block, so every measurement starts
    // from a newly prepared block rather than from the state left by the previous render.
    return [c] (std::vector<float>& x) {
        auto block = makeBlock (c);
        kgtest::render (*block, x, blockSize);
    };
}
} // namespace

TEST (MuffSpice, SmallSignalGainMatchesCircuit)
{
    const auto cases = loadCases();
    ASSERT_EQ (cases.size(), 10u);
    for (const auto& c : cases)
    {
        const auto render = renderer (c);
        for (auto [hz, spiceDb] : c.ac)
        {
            const double db = gainDb (render, renderRate, hz);
            std::printf ("[ac] %-17s %6.0f Hz  spice %8.3f dB  model %8.3f dB  diff %+.3f dB\n",
                         c.name.toRawUTF8(), hz, spiceDb, db, db - spiceDb);
            // The looser bound above 3 kHz leaves room for the bilinear transform's frequency
            // warping, which grows with frequency.
            EXPECT_NEAR (db, spiceDb, hz <= 3000.0f ? 0.2 : 0.5) << c.name << " at " << hz << " Hz";
        }
    }
}

TEST (MuffSpice, HarmonicsOfSineMatchCircuit)
{
    for (const auto& c : loadCases())
    {
        const auto render = renderer (c);
        for (const auto& f : c.four)
        {
            const auto h = sineHarmonics (render, renderRate, f.amplitude, 0);
            const double fundDb = 20.0 * std::log10 (h.h[1] / f.h1);
            // Indexed by harmonic number; slot 4 stays zero because the tables hold no fourth
            // harmonic, and the loop below reads only 2, 3 and 5.
            const double spice[] = { 0, f.h1, f.h2, f.h3, 0, f.h5 };
            SCOPED_TRACE (testing::Message() << c.name << " amplitude " << f.amplitude);
            EXPECT_NEAR (fundDb, 0.0, 0.25);
            EXPECT_NEAR (h.thd(), f.thd, 1.0);
            std::printf ("[four] %-17s %5.2f V  fund %+.3f dB  thd %6.2f%% (spice %6.2f%%)", c.name.toRawUTF8(),
                         f.amplitude, fundDb, h.thd(), f.thd);
            for (int k : { 2, 3, 5 })
            {
                const double spiceRatio = spice[k] / f.h1;
                const double ratio = h.h[k] / h.h[1];
                std::printf ("  h%d %+.1f%%", k, 100.0 * (ratio / spiceRatio - 1.0));
                // Harmonics below -60 dB sit in the numerical floor of both.
                if (spiceRatio > 1.0e-3)
                    EXPECT_NEAR (ratio / spiceRatio, 1.0, 0.1) << "harmonic " << k;
            }
            std::printf ("\n");
        }
    }
}

// The response may move with the oversampling factor only by the bilinear transform's
// frequency warping: nothing at low frequencies, and a deviation from the circuit that
// shrinks with the square of the rate (about 4x per doubling) higher up.
TEST (MuffSpice, SmallSignalGainHoldsAtEveryOversamplingFactor)
{
    for (const auto& c : loadCases())
    {
        if (c.name != "drive_two_stages" && c.name != "clip_940p" && c.name != "drive_bright")
            continue;
        for (auto [hz, spiceDb] : c.ac)
        {
            double previous = 0;
            for (int factor : { 1, 2, 4, 8 })
            {
                const double fs = 48000.0 * factor;
                const auto render = [&] (std::vector<float>& x) {
                    auto block = makeBlock (c);
                    // makeBlock prepared the block at 192 kHz; preparing it again sets the rate
                    // under test.
                    block->prepareNode (fs, blockSize);
                    kgtest::render (*block, x, blockSize);
                };
                const double deviation = std::abs (gainDb (render, fs, hz) - spiceDb);
                SCOPED_TRACE (testing::Message() << c.name << " x" << factor << " at " << hz << " Hz");
                // Above 1 kHz, each doubling must cut the deviation below a third of the previous
                // one, or below 0.02 dB: 0.3 dB at x1 allows at most 0.1 dB at x2. Since previous
                // starts at 0, the x1 result is recorded but not bounded.
                if (hz <= 1000.0f)
                    EXPECT_LT (deviation, 0.05);
                else if (factor > 1)
                    EXPECT_LT (deviation, std::max (previous / 3.0, 0.02));
                previous = deviation;
            }
        }
    }
}
