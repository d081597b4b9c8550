/*
 * Tests the BaxandallEQ block. It covers its identity, registry entry and taper ends, its gain
 * against a SPICE AC table at 192 kHz, independence from the sample rate apart from warping, exact
 * equality across channel counts and block sizes, DC rejection and gliding control changes. gainDb
 * renders a sine through a prepared block and fits the output amplitude after a settling time. The
 * fixture keeps three blocks for the whole suite and hands them out in turn, setting bass and
 * treble before re-preparing each one.
 */
#include "pedalboard/blocks/BaxandallEQ.h"

#include "support/BlockHarness.h"
#include "DspMeasure.h"
#include "support/CsvTable.h"
#include "pedalboard/graph/EffectTypeRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

using gsc::BaxandallEQ;

namespace
{


double gainDb (BaxandallEQ& eq, double freq, double fs, double amplitude = 0.1)
{
    // Settling takes 100 ms; the measured span is 20 ms or ten periods, whichever is longer. For
    // example, 100 Hz at 48 kHz gives 4800 + 4800 samples, while 1 kHz gives 4800 + 960.
    const int settle = (int) (fs * 0.1), measure = (int) (fs * std::max (0.02, 10.0 / freq));
    auto x = kgtest::sine (amplitude, freq, fs, settle + measure);
    kgtest::render (eq, x);
    // The fit skips the settling samples, so only the steady state counts; the fitted amplitude at
    // freq divided by the input amplitude, in dB, is the gain.
    return kgtest::toDb (kgtest::fitAmplitudes (x.data() + settle, measure, fs, { freq })[0] / amplitude);
}
} // namespace

/** Blocks are made once per suite and re-prepared for each case, so that the
    render pool is not rebuilt every time. */
class BaxandallEQTest : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // Three blocks are shared by every case in the suite.
        for (int i = 0; i < 3; ++i)
            blocks.push_back (std::make_unique<BaxandallEQ> (nullptr));
    }
    static void TearDownTestSuite() { blocks.clear(); }

    /** The next of the suite's blocks, prepared at the given rate and settings. */
    static BaxandallEQ* makeEq (double fs, float bass, float treble, int blockSize = 512)
    {
        // Blocks are handed out in turn, so the fourth call returns the first block again,
        // re-prepared; a pointer from makeEq stays usable only until three more calls have been
        // made.
        auto* block = blocks[(size_t) (next++ % blocks.size())].get();
        kgtest::setNormalised (*block, "bass", bass);
        kgtest::setNormalised (*block, "treble", treble);
        // Preparing comes after bass and treble are set, at the requested rate and block size.
        block->prepare (fs, blockSize);
        return block;
    }

private:
    // Being static inline, a single set of blocks is shared by all cases and created in
    // SetUpTestSuite.
    static inline std::vector<std::unique_ptr<BaxandallEQ>> blocks;
    static inline size_t next = 0;
};

TEST_F (BaxandallEQTest, IdentityAndRegistry)
{
    BaxandallEQ eq (nullptr);
    EXPECT_EQ (eq.getTypeUid(), "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4");
    EXPECT_EQ (eq.getCategory(), 2);
    EXPECT_EQ (eq.getName(), juce::String());
    auto created = gsc::EffectTypeRegistry::getInstance().create (BaxandallEQ::typeUid, nullptr);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getTypeUid(), BaxandallEQ::typeUid);
    // The taper runs downward: 0 maps to 0.99, 1 maps to 0.01 and the middle maps to about 0.9008.
    EXPECT_NEAR (BaxandallEQ::taper (0.5f), 0.9008f, 1.0e-4f);
    EXPECT_EQ (BaxandallEQ::taper (0.0f), 0.99f);
    EXPECT_EQ (BaxandallEQ::taper (1.0f), 0.01f);
}

// Rendered at 4x of 48 kHz, the block is the network of the circuit simulation
// followed by +21 dB.
TEST_F (BaxandallEQTest, ResponseMatchesSpice)
{
    juce::ScopedNoDenormals noDenormals;
    // Each row holds bass, treble, frequency and the circuit's gain in dB.
    const auto table = kgtest::readNumericCsv ("spice/baxandall_ac.csv");
    ASSERT_FALSE (table.empty());
    constexpr double fs = 192000.0;
    // The block adds outputGain as make-up, so the expected gain is the SPICE value plus this many
    // dB.
    const double makeUpDb = kgtest::toDb (BaxandallEQ::outputGain);
    double worstLow = 0.0, worst10k = 0.0;
    for (const auto& row : table)
    {
        auto eq = makeEq (fs, (float) row[0], (float) row[1]);
        const double freq = row[2];
        const double err = std::abs (gainDb (*eq, freq, fs) - (row[3] + makeUpDb));
        // Frequencies above 3 kHz are tracked separately and allowed 0.5 dB instead of 0.2 dB.
        auto& worst = freq > 3000.0 ? worst10k : worstLow;
        worst = std::max (worst, err);
        EXPECT_LT (err, freq > 3000.0 ? 0.5 : 0.2) << "bass " << row[0] << " treble " << row[1] << " f " << freq;
    }
    std::cout << "[BaxandallEQ] vs spice at 192 kHz: worst " << worstLow << " dB to 3 kHz, " << worst10k << " dB at 10 kHz\n";
}

// Beyond frequency warping, the rate does not change the response.
TEST_F (BaxandallEQTest, ResponseDoesNotDependOnTheRate)
{
    juce::ScopedNoDenormals noDenormals;
    for (auto [bass, treble] : { std::pair { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } })
        for (double freq : { 100.0, 1000.0, 3000.0 })
        {
            // The 384 kHz reference has the least warping of the three rates.
            auto reference = makeEq (384000.0, bass, treble);
            const double ref = gainDb (*reference, freq, 384000.0);
            for (double fs : { 48000.0, 96000.0 })
            {
                // Bilinear warping moves a response by at most its slope times the warp.
                auto eq = makeEq (fs, bass, treble);
                // The tolerance is 0.15 dB at 3 kHz, the only frequency here above 1 kHz, and 0.03
                // dB at the others.
                EXPECT_NEAR (gainDb (*eq, freq, fs), ref, freq > 1000.0 ? 0.15 : 0.03)
                    << "bass " << bass << " treble " << treble << " f " << freq << " fs " << fs;
            }
        }
}

TEST_F (BaxandallEQTest, StereoMatchesMonoAndBlockSizeDoesNotMatter)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr double fs = 48000.0;
    auto x = kgtest::sine (0.5, 440.0, fs, 8000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += 0.2f * std::sin (0.37f * (float) i);

    auto mono = makeEq (fs, 0.3f, 0.8f);
    auto monoOut = x;
    kgtest::render (*mono, monoOut, 512);

    // This block is prepared for 32-sample blocks to match its render.
    auto small = makeEq (fs, 0.3f, 0.8f, 32);
    auto smallOut = x;
    kgtest::render (*small, smallOut, 32);

    auto stereo = makeEq (fs, 0.3f, 0.8f);
    std::vector<std::vector<float>> channels { x, x };
    kgtest::render (*stereo, channels, 512);

    for (size_t i = 0; i < x.size(); ++i)
    {
        // Exact equality is required: the output must be bit-identical whatever the block size or
        // channel count.
        ASSERT_EQ (smallOut[i], monoOut[i]) << i;
        ASSERT_EQ (channels[0][i], monoOut[i]) << i;
        ASSERT_EQ (channels[1][i], monoOut[i]) << i;
    }
}

TEST_F (BaxandallEQTest, DcDecaysAndControlChangesGlide)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr double fs = 48000.0;
    auto eq = makeEq (fs, 0.5f, 0.5f);
    // One second of DC at 1.0.
    std::vector<float> dc ((size_t) fs, 1.0f);
    kgtest::render (*eq, dc);
    // After one second, the output of a constant input must have fallen below 1e-3.
    EXPECT_LT (std::abs (dc.back()), 1.0e-3f);

    // A jump of bass glides: the 100 Hz level moves over 50 ms, not at once.
    auto glide = makeEq (fs, 0.5f, 0.5f);
    // Half a second at the old setting lets the block settle before the jump.
    auto before = kgtest::sine (0.1, 100.0, fs, (int) fs / 2);
    kgtest::render (*glide, before);
    kgtest::setNormalised (*glide, "bass", 1.0f);
    auto x = kgtest::sine (0.1, 100.0, fs, (int) (fs * 0.4));
    kgtest::render (*glide, x);
    float maxStep = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        maxStep = std::max (maxStep, std::abs (x[i] - x[i - 1]));
    // A sudden level change at the bass jump would show up as one large step between adjacent
    // samples; 0.05 bounds the largest step.
    EXPECT_LT (maxStep, 0.05f);
}
