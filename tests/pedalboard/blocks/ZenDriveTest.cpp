/*
 * Checks the ZenDrive block, with its identity, registration and control tapers, a quiet start,
 * small-signal gain and harmonics against spice tables, sound that does not change with the rate,
 * and stereo against mono. The fixture keeps two blocks for the whole suite and hands them out in
 * turn, setting normalised gain and voice and preparing again each time. Every comparison with
 * spice first takes out what the block adds around the circuit: its input and output gains and its
 * 30 Hz Butterworth DC blocker.
 */
#include "pedalboard/blocks/ZenDrive.h"

#include "support/BlockHarness.h"
#include "DspMeasure.h"
#include "support/CsvTable.h"
#include "pedalboard/graph/EffectTypeRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>

using gsc::ZenDrive;

namespace
{


/** Magnitude of the block's 30 Hz Butterworth DC blocker (bilinear, prewarped). */
double dcBlockerGain (double freq, double fs)
{
    // u is the ratio of the prewarped tangents, and the expression equals u² / √(1 + u⁴): at u =
    // 1, that is at 30 Hz, the gain is 1/√2, or −3 dB, and well above 30 Hz it tends to 1.
    const double u = std::tan (std::numbers::pi * freq / fs) / std::tan (std::numbers::pi * 30.0 / fs);
    return u * u / std::sqrt ((1.0 - u * u) * (1.0 - u * u) + 2.0 * u * u);
}

/** What the block adds around the circuit at a frequency, in dB. */
double blockFrameDb (double freq, double fs)
{
    return kgtest::toDb (ZenDrive::inputGain * ZenDrive::outputGain * dcBlockerGain (freq, fs));
}

double gainDb (ZenDrive& drive, double freq, double fs)
{
    constexpr double amplitude = 2.0e-3; // 1 mV at the circuit: linear at every gain
    // Settling takes 50 ms. Measuring takes at least 20 ms or ten periods, whichever is longer:
    // 100 ms at 100 Hz, 20 ms at 1 kHz.
    const int settle = (int) (fs * 0.05), measure = (int) (fs * std::max (0.02, 10.0 / freq));
    auto x = kgtest::sine (amplitude, freq, fs, settle + measure);
    kgtest::render (drive, x);
    // Only one frequency is fitted, so element 0 is the fundamental's amplitude; dividing it by
    // the input amplitude gives the block's gain.
    return kgtest::toDb (kgtest::fitAmplitudes (x.data() + settle, measure, fs, { freq })[0] / amplitude);
}
} // namespace

/** Blocks are made once per suite and re-prepared for each case, so that the
    render pool is not rebuilt every time. */
class ZenDriveTest : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        for (int i = 0; i < 2; ++i)
            blocks.push_back (std::make_unique<ZenDrive> (nullptr));
    }
    static void TearDownTestSuite() { blocks.clear(); }

    /** The next of the suite's blocks, prepared at the given rate and settings. */
    static ZenDrive* makeDrive (double fs, float gain, float voice, int blockSize = 512)
    {
        // next is never reset, so successive calls alternate between the two blocks, even across
        // tests.
        auto* block = blocks[(size_t) (next++ % blocks.size())].get();
        kgtest::setNormalised (*block, "gain", gain);
        kgtest::setNormalised (*block, "voice", voice);
        // prepare runs after the controls are set, so the block starts at the new settings.
        block->prepare (fs, blockSize);
        return block;
    }

private:
    static inline std::vector<std::unique_ptr<ZenDrive>> blocks;
    static inline size_t next = 0;
};

TEST_F (ZenDriveTest, IdentityControlsAndRegistry)
{
    ZenDrive drive (nullptr);
    EXPECT_EQ (drive.getTypeUid(), "DE2EDDF3-09E2-4116-8F81-60263E4A0451");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_EQ (drive.getName(), juce::String());
    auto created = gsc::EffectTypeRegistry::getInstance().create (ZenDrive::typeUid, nullptr);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getTypeUid(), ZenDrive::typeUid);

    // The gain taper maps its ends onto 500 Ω and 500 kΩ, and its midpoint to about 120 kΩ.
    EXPECT_FLOAT_EQ (gsc::ZenDriveWDF::gainResistor (ZenDrive::gainTaper (0.0f)), 500.0f);
    EXPECT_FLOAT_EQ (gsc::ZenDriveWDF::gainResistor (ZenDrive::gainTaper (1.0f)), 500000.0f);
    EXPECT_NEAR (gsc::ZenDriveWDF::gainResistor (ZenDrive::gainTaper (0.5f)), 120000.0f, 200.0f);
    // Voice is passed inverted: voice 1 gives 1 kΩ and voice 0 gives 11 kΩ.
    EXPECT_FLOAT_EQ (gsc::ZenDriveWDF::voiceResistor (1.0f - 1.0f), 1000.0f);
    EXPECT_FLOAT_EQ (gsc::ZenDriveWDF::voiceResistor (1.0f - 0.0f), 11000.0f);
}

TEST_F (ZenDriveTest, StartsQuietAfterPrepare)
{
    juce::ScopedNoDenormals noDenormals;
    for (double fs : { 44100.0, 192000.0 })
    {
        auto drive = makeDrive (fs, 1.0f, 0.5f);
        std::vector<float> silence (4096, 0.0f);
        kgtest::render (*drive, silence);
        for (float y : silence)
            ASSERT_LT (std::abs (y), 1.0e-4f) << fs;
    }
}

// Rendered at 4x of 48 kHz, the block is the circuit of the simulation between
// its input halving, the DC blocker and -10 dB.
TEST_F (ZenDriveTest, SmallSignalGainMatchesSpice)
{
    juce::ScopedNoDenormals noDenormals;
    // The columns are gain, voice, frequency and the circuit's gain in dB.
    const auto table = kgtest::readNumericCsv ("spice/zendrive_ac.csv");
    ASSERT_FALSE (table.empty());
    constexpr double fs = 192000.0;
    double worstLow = 0.0, worst10k = 0.0;
    ZenDrive* drive = nullptr;
    for (size_t r = 0; r < table.size(); ++r)
    {
        const auto& row = table[r];
        // A block is prepared again only when gain or voice changes from the row before, so the
        // rows of one setting share a block.
        if (r == 0 || row[0] != table[r - 1][0] || row[1] != table[r - 1][1])
            drive = makeDrive (fs, (float) row[0], (float) row[1]);
        const double freq = row[2];
        // The spice figure is for the bare circuit, so the block's frame at this frequency is
        // added before comparing.
        const double err = std::abs (gainDb (*drive, freq, fs) - (row[3] + blockFrameDb (freq, fs)));
        auto& worst = freq > 3000.0 ? worst10k : worstLow;
        worst = std::max (worst, err);
        EXPECT_LT (err, freq > 3000.0 ? 0.5 : 0.2) << "gain " << row[0] << " voice " << row[1] << " f " << freq;
    }
    std::cout << "[ZenDrive] small signal vs spice at 192 kHz: worst " << worstLow << " dB to 3 kHz, "
              << worst10k << " dB at 10 kHz\n";
}

TEST_F (ZenDriveTest, HarmonicsMatchSpice)
{
    juce::ScopedNoDenormals noDenormals;
    // The columns used are gain, voice, amplitude, the fundamental, the 2nd, 3rd and 5th
    // harmonics, and THD in percent.
    const auto table = kgtest::readNumericCsv ("spice/zendrive_harmonics.csv");
    ASSERT_FALSE (table.empty());
    constexpr double fs = 192000.0;
    double worstH1 = 0.0, worstThd = 0.0, worstRatio = 0.0;
    ZenDrive* drive = nullptr;
    for (size_t r = 0; r < table.size(); ++r)
    {
        const auto& row = table[r];
        const double gain = row[0], voice = row[1], amp = row[2];
        SCOPED_TRACE (testing::Message() << "gain " << gain << " voice " << voice << " amp " << amp);
        if (r == 0 || gain != table[r - 1][0] || voice != table[r - 1][1])
            drive = makeDrive (fs, (float) gain, (float) voice);
        // Settling takes 30 ms and the fit covers 20 ms, exactly 20 periods of the 1 kHz sine.
        const int settle = (int) (fs * 0.03), measure = (int) (fs * 0.02);
        auto x = kgtest::sine (amp, 1000.0, fs, settle + measure);
        kgtest::render (*drive, x);
        std::vector<double> freqs;
        for (int k = 1; k <= 9; ++k)
            freqs.push_back (1000.0 * k);
        auto h = kgtest::fitAmplitudes (x.data() + settle, measure, fs, freqs);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] /= ZenDrive::outputGain * dcBlockerGain (freqs[k], fs); // back to the circuit's output
        double sum = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
            sum += h[k] * h[k];
        // THD is the root sum square of harmonics 2 to 9, as a percentage of the fundamental.
        const double thd = 100.0 * std::sqrt (sum) / h[0];
        const double h1Err = std::abs (kgtest::toDb (h[0] / row[3]));
        worstH1 = std::max (worstH1, h1Err);
        worstThd = std::max (worstThd, std::abs (thd - row[7]));
        EXPECT_LT (h1Err, 0.25);
        EXPECT_NEAR (thd, row[7], 1.0);
        // Array indices 1, 2 and 4 are the 2nd, 3rd and 5th harmonics, paired with their table
        // columns.
        const std::pair<size_t, double> refs[] = { { 1, row[4] }, { 2, row[5] }, { 4, row[6] } };
        for (auto [k, ref] : refs)
        {
            if (ref < 1.0e-4 * row[3])
                continue; // below -80 dBc: the simulators' noise floor
            const double ratio = h[k] / ref;
            worstRatio = std::max (worstRatio, std::abs (ratio - 1.0));
            EXPECT_NEAR (ratio, 1.0, 0.1) << "harmonic " << k + 1;
        }
    }
    std::cout << "[ZenDrive] harmonics vs spice at 192 kHz: fundamental " << worstH1 << " dB, THD "
              << worstThd << " points, harmonic ratio " << 100.0 * worstRatio << " %\n";
}

// The sound must not change with the oversampling setting: the 1 kHz gain and the
// clipped level of a loud sine agree across rates, and nothing rises towards half
// the rate.
TEST_F (ZenDriveTest, SoundDoesNotDependOnTheRate)
{
    juce::ScopedNoDenormals noDenormals;
    double worstSmall = 0.0, worstLoud = 0.0, worstNyquist = -100.0;
    for (float gain : { 0.0f, 0.5f, 1.0f })
    {
        double refSmall = 0.0, refLoud = 0.0;
        // 48 kHz comes first, so the references are set before any other rate is compared with
        // them.
        for (double fs : { 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            SCOPED_TRACE (testing::Message() << "gain " << gain << " fs " << fs);
            auto drive = makeDrive (fs, gain, 0.5f);
            const double small = gainDb (*drive, 1000.0, fs);
            const double nearNyquist = gainDb (*drive, 0.45 * fs, fs);
            // The gain at 0.45 · fs may exceed the 1 kHz gain by at most 1 dB.
            EXPECT_LT (nearNyquist, small + 1.0);

            const int settle = (int) (fs * 0.03), measure = (int) (fs * 0.02);
            auto x = kgtest::sine (0.5, 1000.0, fs, settle + measure);
            kgtest::render (*drive, x);
            const double loud = kgtest::toDb (kgtest::fitAmplitudes (x.data() + settle, measure, fs, { 1000.0 })[0]);
            if (fs == 48000.0)
            {
                refSmall = small;
                refLoud = loud;
            }
            EXPECT_NEAR (small, refSmall, 0.05);
            EXPECT_NEAR (loud, refLoud, 0.1);
            worstSmall = std::max (worstSmall, std::abs (small - refSmall));
            worstLoud = std::max (worstLoud, std::abs (loud - refLoud));
            worstNyquist = std::max (worstNyquist, nearNyquist - small);
        }
    }
    std::cout << "[ZenDrive] 48 to 384 kHz: 1 kHz small-signal spread " << worstSmall << " dB, 0.5 V sine spread "
              << worstLoud << " dB; 0.45 fs vs 1 kHz at most " << worstNyquist << " dB\n";
}

TEST_F (ZenDriveTest, StereoMatchesMonoOnBothChannels)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr double fs = 48000.0;
    auto x = kgtest::sine (0.3, 220.0, fs, 6000);
    // Because makeDrive alternates, the mono and stereo renders run on the two different blocks of
    // the fixture.
    auto mono = makeDrive (fs, 0.7f, 0.3f);
    auto monoOut = x;
    kgtest::render (*mono, monoOut);
    auto stereo = makeDrive (fs, 0.7f, 0.3f);
    std::vector<std::vector<float>> channels { x, x };
    kgtest::render (*stereo, channels, 512);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Both stereo channels must equal the mono output exactly, sample by sample.
        ASSERT_EQ (channels[0][i], monoOut[i]) << i;
        ASSERT_EQ (channels[1][i], monoOut[i]) << i;
    }
}
