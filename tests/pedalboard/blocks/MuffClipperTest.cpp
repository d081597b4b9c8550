#include "support/BlockHarness.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/MuffClipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double rate = 96000.0;
constexpr int blockSize = 256;

std::vector<float> renderClipper (float clip1, float clip2, std::vector<float> x)
{
    gsc::MuffClipper clipper (nullptr);
    kgtest::setPlain (clipper, "clip1", clip1);
    kgtest::setPlain (clipper, "clip2", clip2);
    clipper.prepareNode (rate, blockSize);
    kgtest::render (clipper, x, blockSize);
    return x;
}
} // namespace

TEST (MuffClipper, DefaultsAndIdentity)
{
    auto block = gsc::EffectTypeRegistry::getInstance().create (gsc::MuffClipper::typeUid, nullptr);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getTypeUid(), "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8");
    EXPECT_EQ (block->getCategory(), 1);
    EXPECT_TRUE (block->getName().isEmpty());
    EXPECT_EQ (block->getParameterTree().getRawParameterValue ("high_q")->load(), 1.0f);
    EXPECT_EQ (gsc::MuffClipper::capacitorConductance (-1.0f, 48000.0f), 0.0f);
    // At -1 a side stops clipping, at +1 its slope doubles.
    EXPECT_EQ (gsc::MuffClipper::slope (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (gsc::MuffClipper::slope (1.0f), 2.0f * gsc::MuffClipper::slope (0.0f));
}

// At clip1 = clip2 = 0 the clipper's stage is one stage of the drive.
TEST (MuffClipper, CentredSlopesEqualOneDriveStage)
{
    const auto in = kgtest::sine (0.5f, 440.0, rate, 19200);
    auto clipped = renderClipper (0.0f, 0.0f, in);

    gsc::BigMuffDrive drive (nullptr);
    kgtest::setPlain (drive, "n_stages", 0.0f);
    kgtest::setPlain (drive, "high_q", 1.0f);
    drive.prepareNode (rate, blockSize);
    auto driven = in;
    kgtest::render (drive, driven, blockSize);

    float diff = 0, peak = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        diff = std::max (diff, std::abs (clipped[i] - driven[i]));
        peak = std::max (peak, std::abs (driven[i]));
    }
    EXPECT_LT (diff, 1.0e-4f * peak);
}

// A slope of 0 stops one side from clipping. The single stage inverts and the level
// inverts back, so the positive diode side (clip1) shapes the output's negative half.
TEST (MuffClipper, EachSideClipsOnItsOwn)
{
    const auto in = kgtest::sine (1.0f, 200.0, rate, 38400);
    const auto peaks = [] (const std::vector<float>& y) {
        const auto [lo, hi] = std::minmax_element (y.begin() + (long) y.size() / 2, y.end());
        return std::pair { -*lo, *hi };
    };
    const auto [negSym, posSym] = peaks (renderClipper (0.0f, 0.0f, in));
    const auto [negNoClip1, posNoClip1] = peaks (renderClipper (-1.0f, 0.0f, in));
    const auto [negNoClip2, posNoClip2] = peaks (renderClipper (0.0f, -1.0f, in));
    EXPECT_NEAR (negSym / posSym, 1.0f, 0.25f);
    // The free side swings well beyond the clipped one and beyond the symmetric peaks.
    EXPECT_GT (negNoClip1, 1.5f * posNoClip1);
    EXPECT_GT (posNoClip2, 1.5f * negNoClip2);
    EXPECT_GT (negNoClip1, 1.5f * negSym);
    EXPECT_GT (posNoClip2, 1.5f * posSym);
}

// A buffer longer than the prepared block (a host that breaks its promise) is rendered in
// prepared-size pieces: the same samples as feeding those pieces one by one, no over-run.
TEST (MuffBlocks, LongerBufferEqualsPreparedSizePieces)
{
    for (const auto* uid : { gsc::BigMuffDrive::typeUid, gsc::MuffClipper::typeUid })
    {
        auto whole = gsc::EffectTypeRegistry::getInstance().create (uid, nullptr);
        auto pieces = gsc::EffectTypeRegistry::getInstance().create (uid, nullptr);
        constexpr int prepared = 64;
        whole->prepareNode (rate, prepared);
        pieces->prepareNode (rate, prepared);

        auto x = kgtest::sine (0.5f, 440.0, rate, 3 * prepared + 17);
        auto y = x;
        {
            juce::ScopedNoDenormals noDenormals;
            float* ch[] = { x.data() };
            juce::AudioBuffer<float> buffer (ch, 1, (int) x.size());
            whole->processNode (buffer);
        }
        kgtest::render (*pieces, y, prepared);
        EXPECT_EQ (x, y) << uid;
        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); })) << uid;
    }
}
