#include "plugin_base/dsp/LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (LevelDetector, FirstAttackStepIsTheAttackCoefficient)
{
    kvb::LevelDetector d;
    d.prepare (48000.0, 64);
    d.setAttackRelease (15.0f, 150.0f);
    const auto expected = 1.0f - std::exp (-1000.0f / (48000.0f * 15.0f));
    EXPECT_NEAR (d.processSample (1.0f), expected, 1e-7f);
}

TEST (LevelDetector, TinyAttackHoldsTheEnvelope)
{
    kvb::LevelDetector d;
    d.prepare (48000.0, 64);
    d.setAttackRelease (0.0005f, 0.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (d.processSample (1.0f), 0.0f);

    // A zero attack holds the rising side only: the step after a hold is not
    // a rise, so the release side takes the next sample.
    d.reset();
    d.setAttackRelease (0.0005f, 10.0f);
    EXPECT_EQ (d.processSample (1.0f), 0.0f);
    EXPECT_GT (d.processSample (1.0f), 0.0f);
}

TEST (LevelDetector, SideFollowsThePreviousStep)
{
    kvb::LevelDetector d;
    d.prepare (1000.0, 8);
    d.setAttackRelease (1.0f, 1000.0f); // fast attack, slow release
    const auto up = d.processSample (1.0f);
    EXPECT_GT (up, 0.5f);
    // The step after a rise still uses the attack coefficient, even going down.
    const auto fall = d.processSample (0.0f);
    EXPECT_NEAR (fall, up - up * (1.0f - std::exp (-1.0f)), 1e-6f);
    // Now falling: the release coefficient applies.
    const auto slow = d.processSample (0.0f);
    EXPECT_NEAR (slow, fall - fall * (1.0f - std::exp (-0.001f)), 1e-6f);
}

TEST (LevelDetector, RectifiesBeforeAveraging)
{
    struct Case
    {
        int channels;
        float a, b, expected;
    };
    for (auto c : { Case { 2, 0.5f, -0.5f, 0.5f }, Case { 1, -0.5f, 0.0f, 0.5f }, Case { 2, 1.0f, -0.5f, 0.75f } })
    {
        // At 1 Hz an attack of 0.001 ms has a coefficient of 1: the envelope
        // jumps to its input, which shows the rectified mean directly.
        kvb::LevelDetector d;
        d.prepare (1.0, 4);
        d.setAttackRelease (0.001f, 0.001f);
        float x0[] = { c.a }, x1[] = { c.b }, out[1] {};
        const float* in[] = { x0, x1 };
        d.process (in, c.channels, 1, out);
        EXPECT_FLOAT_EQ (out[0], c.expected);
    }
}

// The block form runs the follower on its own copy of the state: it must give, sample for
// sample, what the single-sample form gives, and leave the same state behind.
TEST (LevelDetector, BlockMatchesSampleBySample)
{
    kvb::LevelDetector block, single;
    for (auto* d : { &block, &single })
    {
        d->prepare (48000.0, 256);
        d->setAttackRelease (2.0f, 40.0f);
    }
    std::minstd_rand rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    float in[256], out[256];
    for (int b = 0; b < 3; ++b)
    {
        for (auto& x : in)
            x = noise (rng) * (b == 1 ? 0.01f : 1.0f);
        const float* channels[] = { in };
        block.process (channels, 1, 256, out);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out[i], single.processSample (std::abs (in[i]))) << b << "/" << i;
    }
    EXPECT_EQ (block.getEnvelope(), single.getEnvelope());
    // The side of the next step is part of the state too.
    EXPECT_EQ (block.processSample (0.0f), single.processSample (0.0f));
}
