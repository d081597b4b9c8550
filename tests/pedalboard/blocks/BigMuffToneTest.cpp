/*
 * Compares BigMuffTone with an ngspice AC table, over all 85 rows at 192 kHz and up to 3 kHz at 48
 * kHz. It also checks that type 10 renders bit-identically to type 2, and that turning tone from
 * bass to treble lands on the treble response at 10 kHz. readSpiceTable reads the CSV into typed
 * rows; worstDeviationDb builds a fresh block for each row, measures its gain, expects it near the
 * circuit value and returns the largest deviation.
 */
#include <gtest/gtest.h>

#include "support/BlockHarness.h"
#include "support/CsvTable.h"
#include "pedalboard/blocks/BigMuffTone.h"

using namespace kgtest;

namespace
{
struct SpiceRow
{
    int type;
    float tone, mids;
    double freq, db;
};

/** The ngspice table written by tools/spice/muff_tone.py. */
std::vector<SpiceRow> readSpiceTable()
{
    std::vector<SpiceRow> rows;
    for (const auto& r : kgtest::readNumericCsv ("spice/muff_tone_ac.csv"))
        if (r.size() >= 5)
            rows.push_back ({ (int) r[0], (float) r[1], (float) r[2], r[3], r[4] });
    return rows;
}

/** Largest deviation of the block from the circuit over the table rows up to maxFreq. */
double worstDeviationDb (double fs, double maxFreq)
{
    double worst = 0.0;
    for (const auto& row : readSpiceTable())
    {
        // Rows above maxFreq are skipped, which limits the 48 kHz run to 3 kHz.
        if (row.freq > maxFreq)
            continue;
        // A fresh block for each row keeps state from carrying over between measurements.
        gsc::BigMuffTone tone (nullptr);
        setPlain (tone, "type", (float) row.type);
        setPlain (tone, "tone", row.tone);
        setPlain (tone, "mids", row.mids);
        tone.prepareNode (fs, 512);
        // The deviation is the block's gain minus the circuit's; positive means the block is
        // louder.
        const double dev = measureGainDb (tone, fs, row.freq, 1, 512, 0.05, 0.02) - row.db;
        // The tolerance is 0.1 dB at the oversampled rate and 0.15 dB otherwise.
        EXPECT_LT (std::abs (dev), fs > 100000 ? 0.1 : 0.15)
            << "type " << row.type << ", tone " << row.tone << ", mids " << row.mids << ", "
            << row.freq << " Hz at " << fs << ": block " << row.db + dev << " dB, circuit " << row.db << " dB";
        worst = std::max (worst, std::abs (dev));
    }
    return worst;
}
} // namespace

TEST (BigMuffTone, MatchesTheCircuitSimulationAtFourTimesOversampling)
{
    // Checking the row count first fails the run early if the table is missing or truncated.
    ASSERT_EQ (readSpiceTable().size(), 85u) << "reference table missing or incomplete";
    const double worst = worstDeviationDb (4 * 48000.0, 10000.0);
    std::cout << "[ measured ] worst deviation from ngspice at 192 kHz: " << worst << " dB\n";
}

TEST (BigMuffTone, MatchesTheCircuitSimulationWithoutOversamplingUpTo3kHz)
{
    const double worst = worstDeviationDb (48000.0, 3000.0);
    std::cout << "[ measured ] worst deviation from ngspice at 48 kHz up to 3 kHz: " << worst << " dB\n";
}

TEST (BigMuffTone, LastBuildSoundsExactlyLikeTheDefaultOne)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::BigMuffTone a (nullptr), b (nullptr);
    setPlain (a, "type", 2.0f);
    setPlain (b, "type", 10.0f);
    for (auto* t : { &a, &b })
    {
        setPlain (*t, "tone", 0.3f);
        t->prepareNode (48000, 256);
    }

    juce::Random r (3);
    juce::AudioBuffer<float> x (2, 256), y (2, 256);
    for (int blk = 0; blk < 20; ++blk)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                x.setSample (ch, i, r.nextFloat() - 0.5f);
        // y copies x so both blocks get the same random input in each block.
        y.makeCopyOf (x);
        a.processNode (x);
        b.processNode (y);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0, std::memcmp (x.getReadPointer (ch), y.getReadPointer (ch), 256 * sizeof (float)));
    }
}

TEST (BigMuffTone, ToneSweepGlidesToTheNewResponse)
{
    // Turning tone from bass to treble mid-signal lands on the treble response
    // (at 4x oversampling, where the block is within 0.1 dB of the circuit).
    constexpr double fs = 4 * 48000.0;
    gsc::BigMuffTone tone (nullptr);
    setPlain (tone, "tone", 0.0f);
    tone.prepareNode (fs, 512);
    // The bass reading comes from a freshly prepared block; the treble reading follows the change,
    // so it includes the glide before its settling window ends.
    const double bass = measureGainDb (tone, fs, 10000, 2, 512, 0.02, 0.02);
    setPlain (tone, "tone", 1.0f);
    const double treble = measureGainDb (tone, fs, 10000, 2, 512, 0.05, 0.02);
    // At 10 kHz the circuit gives about -19.04 dB with tone at bass and 5.77 dB at treble.
    EXPECT_NEAR (bass, -19.04, 0.1);
    EXPECT_NEAR (treble, 5.77, 0.1);
}
