/*
 * Checks the three fuzz parameter ranges: their ends, no step, their skew, and that half travel
 * lands on the stated centre value.
 */
#include <gtest/gtest.h>

#include "framework/core/ParamIds.h"

#include <cmath>

TEST (FuzzRanges, MidTravelIsTheCentre)
{
    struct Case
    {
        const juce::NormalisableRange<float>& range;
        float min, max, centre, skew;
    };
    const Case cases[] = {
        { cmn::ParamIds::fuzzFrequencyRange(), 500.0f, 22000.0f, 1200.0f, 0.2024f },
        { cmn::ParamIds::fuzzFactorRange(), 0.4f, 2.0f, 1.0f, 0.7067f },
        { cmn::ParamIds::fuzzLevelRange(), -60.0f, 0.0f, -9.0f, 4.265f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.range.start, c.min);
        EXPECT_FLOAT_EQ (c.range.end, c.max);
        EXPECT_FLOAT_EQ (c.range.interval, 0.0f);
        EXPECT_NEAR (c.range.skew, c.skew, 1e-3f);
        // The tolerance is relative to the centre with a small fixed floor, so a centre of -9
        // allows 9 * 1e-5 + 1e-5 = 1e-4.
        EXPECT_NEAR (c.range.convertFrom0to1 (0.5f), c.centre, std::abs (c.centre) * 1e-5f + 1e-5f);
    }
}
