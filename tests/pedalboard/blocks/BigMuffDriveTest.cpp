#include "MuffBlockSetup.h"
#include "pedalboard/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::vector<float> sine (double hz, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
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
    auto& drive = dynamic_cast<gsc::BigMuffDrive&> (*block);
    EXPECT_EQ (drive.getTypeUid(), "B3611F91-7CE6-484D-A065-B1A6A030CDF4");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());
    EXPECT_NEAR (drive.getInputGain(), 1.0f, 1e-5f);
    EXPECT_NEAR (drive.getCutoffHz(), 3060.0f, 5.0f);
    EXPECT_EQ (drive.getRequestedStageCount(), 2);
    EXPECT_FLOAT_EQ (gsc::BigMuffDrive::capacitorConductance (-1.0f, 1.0f), 2.0f * 270e-12f);
    EXPECT_FLOAT_EQ (gsc::BigMuffDrive::capacitorConductance (1.0f, 1.0f), 2.0f * 670e-12f);
}

// Every stage inverts; the output level's sign restores the input polarity for any count.
TEST (BigMuffDrive, KeepsInputPolarityForEveryStageCount)
{
    for (int index = 0; index < 4; ++index)
    {
        gsc::BigMuffDrive drive (nullptr);
        muff_blocks::set (drive, "n_stages", (float) index);
        drive.prepareNode (rate, blockSize);
        EXPECT_EQ (drive.getActiveStageCount(), index + 1);
        const auto in = sine (200.0, 1.0e-4f, 9600);
        auto out = in;
        muff_blocks::render (drive, out, blockSize);
        EXPECT_GT (correlation (in, out, 4800), 0.0) << "stages " << index + 1;
    }
}

TEST (BigMuffDrive, LevelFloorIsSilence)
{
    gsc::BigMuffDrive drive (nullptr);
    muff_blocks::set (drive, "level", 0.0f);
    drive.prepareNode (rate, blockSize);
    EXPECT_EQ (drive.getLevelGain(), 0.0f);
    auto x = sine (500.0, 0.5f, 4096);
    muff_blocks::render (drive, x, blockSize);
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
    muff_blocks::render (drive, silence, blockSize);
    muff_blocks::set (drive, "n_stages", 3.0f);
    std::vector<float> x (blockSize, 0.0f);
    muff_blocks::render (drive, x, blockSize);
    EXPECT_EQ (drive.getActiveStageCount(), 4);
    for (float v : x)
        ASSERT_LT (std::abs (v), 1.0e-3f);

    auto later = sine (440.0, 0.5f, (int) (rate * (gsc::MuffInOut::settleSeconds + 0.1)));
    muff_blocks::render (drive, later, blockSize);
    float tail = 0.0f;
    for (size_t i = later.size() - 2048; i < later.size(); ++i)
        tail = std::max (tail, std::abs (later[i]));
    EXPECT_GT (tail, 0.05f) << "the fuzz sounds again once the new stages have settled";
}

TEST (BigMuffDrive, HighQChangesFastTransientsOnlySlightly)
{
    std::vector<float> outs[2];
    for (int q = 0; q < 2; ++q)
    {
        gsc::BigMuffDrive drive (nullptr);
        muff_blocks::set (drive, "high_q", (float) q);
        muff_blocks::set (drive, "sustain", 1.0f);
        muff_blocks::set (drive, "harmonics", 1.0f);
        drive.prepareNode (rate, blockSize);
        outs[q] = sine (3000.0, 1.0f, 4800);
        muff_blocks::render (drive, outs[q], blockSize);
    }
    double diff = 0, ref = 0;
    for (size_t i = 0; i < outs[0].size(); ++i)
    {
        diff = std::max (diff, (double) std::abs (outs[0][i] - outs[1][i]));
        ref = std::max (ref, (double) std::abs (outs[1][i]));
    }
    EXPECT_LT (diff, 0.02 * ref);
}
