/*
 * Tests BigMuffDrive. It covers registry creation and defaults, the capacitor conductance at both
 * ends, polarity kept for one to four stages, exact silence at the lowest level, muting while a
 * new stage count settles, and the small effect of high_q on a fast transient. correlation sums
 * products of input and output from a start index, so its sign shows whether the output follows
 * the input's polarity once settled.
 */
#include "support/BlockHarness.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    // The sum is not normalised, since only its sign is used.
    double s = 0;
    for (size_t i = from; i < a.size(); ++i)
        s += (double) a[i] * b[i];
    return s;
}
} // namespace

TEST (BigMuffDrive, DefaultsAndIdentity)
{
    auto block = gsc::EffectTypeRegistry::getInstance().create (gsc::BigMuffDrive::typeUid, nullptr);
    ASSERT_NE (block, nullptr);
    // A reference dynamic_cast throws std::bad_cast if the registry made some other type, which
    // fails the test.
    auto& drive = dynamic_cast<gsc::BigMuffDrive&> (*block);
    EXPECT_EQ (drive.getTypeUid(), "B3611F91-7CE6-484D-A065-B1A6A030CDF4");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());
    EXPECT_NEAR (drive.getInputGain(), 1.0f, 1e-5f);
    EXPECT_NEAR (drive.getCutoffHz(), 3060.0f, 5.0f);
    EXPECT_EQ (drive.getRequestedStageCount(), 2);
    // At -1 the conductance is twice 270 pF and at +1 twice 670 pF.
    EXPECT_FLOAT_EQ (gsc::BigMuffDrive::capacitorConductance (-1.0f, 1.0f), 2.0f * 270e-12f);
    EXPECT_FLOAT_EQ (gsc::BigMuffDrive::capacitorConductance (1.0f, 1.0f), 2.0f * 670e-12f);
}

// Every stage inverts; the output level's sign restores the input polarity for any count.
TEST (BigMuffDrive, KeepsInputPolarityForEveryStageCount)
{
    for (int index = 0; index < 4; ++index)
    {
        gsc::BigMuffDrive drive (nullptr);
        // Plain values 0 to 3 select one to four active stages.
        kgtest::setPlain (drive, "n_stages", (float) index);
        drive.prepareNode (rate, blockSize);
        EXPECT_EQ (drive.getActiveStageCount(), index + 1);
        const auto in = kgtest::sine (1.0e-4f, 200.0, rate, 9600);
        auto out = in;
        kgtest::render (drive, out, blockSize);
        // Correlation starts at sample 4800, 0.1 s at 48 kHz, to skip the start-up.
        EXPECT_GT (correlation (in, out, 4800), 0.0) << "stages " << index + 1;
    }
}

TEST (BigMuffDrive, LevelFloorIsSilence)
{
    gsc::BigMuffDrive drive (nullptr);
    kgtest::setPlain (drive, "level", 0.0f);
    drive.prepareNode (rate, blockSize);
    EXPECT_EQ (drive.getLevelGain(), 0.0f);
    auto x = kgtest::sine (0.5f, 500.0, rate, 4096);
    kgtest::render (drive, x, blockSize);
    for (float v : x)
        ASSERT_EQ (v, 0.0f);
}

// A new stage count does not jump by the new stage's offset: the block is muted while the
// new stages settle on the signal, then fades back in.
TEST (BigMuffDrive, StageCountChangeIsMutedWhileItSettles)
{
    gsc::BigMuffDrive drive (nullptr);
    drive.prepareNode (rate, blockSize);
    std::vector<float> silence (4096, 0.0f);
    // 4096 silent samples let the default two stages settle before the change.
    kgtest::render (drive, silence, blockSize);
    // A plain value of 3 selects four stages.
    kgtest::setPlain (drive, "n_stages", 3.0f);
    std::vector<float> x (blockSize, 0.0f);
    kgtest::render (drive, x, blockSize);
    EXPECT_EQ (drive.getActiveStageCount(), 4);
    for (float v : x)
        ASSERT_LT (std::abs (v), 1.0e-3f);

    // The length covers the settle time plus 0.1 s, so the last part is past the mute and fade.
    auto later = kgtest::sine (0.5f, 440.0, rate, (int) (rate * (gsc::MuffInOut::settleSeconds + 0.1)));
    kgtest::render (drive, later, blockSize);
    float tail = 0.0f;
    // Only the last 2048 samples are checked for the fuzz having returned.
    for (size_t i = later.size() - 2048; i < later.size(); ++i)
        tail = std::max (tail, std::abs (later[i]));
    EXPECT_GT (tail, 0.05f) << "the fuzz sounds again once the new stages have settled";
}

TEST (BigMuffDrive, HighQChangesFastTransientsOnlySlightly)
{
    std::vector<float> outs[2];
    // q = 0 and q = 1 render the same 3 kHz full-scale sine with sustain and harmonics at maximum.
    for (int q = 0; q < 2; ++q)
    {
        gsc::BigMuffDrive drive (nullptr);
        kgtest::setPlain (drive, "high_q", (float) q);
        kgtest::setPlain (drive, "sustain", 1.0f);
        kgtest::setPlain (drive, "harmonics", 1.0f);
        drive.prepareNode (rate, blockSize);
        outs[q] = kgtest::sine (1.0f, 3000.0, rate, 4800);
        kgtest::render (drive, outs[q], blockSize);
    }
    double diff = 0, ref = 0;
    for (size_t i = 0; i < outs[0].size(); ++i)
    {
        diff = std::max (diff, (double) std::abs (outs[0][i] - outs[1][i]));
        ref = std::max (ref, (double) std::abs (outs[1][i]));
    }
    // The largest sample difference must stay under 2% of the high_q output's peak.
    EXPECT_LT (diff, 0.02 * ref);
}
