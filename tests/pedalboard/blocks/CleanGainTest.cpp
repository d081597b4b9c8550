/*
 * Tests CleanGain through its parameter tree. It checks the settled factor for combinations of
 * extend, gain, gain_extended and invert, and the linear fade-in from zero over 480 samples after
 * the first prepare. It also checks that a later prepare keeps the last factor, and that on_off at
 * 0 passes input through. renderOnes feeds a constant 1 in 64-sample blocks, so each output sample
 * equals the factor the block applied.
 */
#include "pedalboard/blocks/CleanGain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int rampSamples = 480; // 10 ms at 48 kHz

// Values are given in the parameter's own units (dB for gain). convertTo0to1 maps them to the
// normalised value that setValueNotifyingHost takes.
void setParam (gsc::EffectBase& block, const char* id, float value)
{
    auto* p = block.getParameterTree().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Renders a constant 1 through the block for n samples in blocks of 64 and
    returns the output of channel 0 and 1. */
std::pair<std::vector<float>, std::vector<float>> renderOnes (gsc::CleanGain& block, int n)
{
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer (2, 64);
    // n is rounded up to a multiple of 64. A request for 608 samples returns 640.
    for (int done = 0; done < n; done += 64)
    {
        // The buffer is refilled every block because processNode overwrites it in place.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 1.0f);
        block.processNode (buffer);
        for (int i = 0; i < 64; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }
    return { left, right };
}
} // namespace

TEST (CleanGain, SettledFactorTable)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        bool extend;
        float gain, gainExtended;
        bool invert;
        float expected;
    };
    // Expected factors are 10^(dB/20). With extend off only gain counts, with extend on only
    // gain_extended counts, and invert flips the sign. -60 dB on gain_extended gives exactly 0,
    // while -59 dB still gives about 0.00112.
    const Case cases[] = {
        { false, 0.0f, 0.0f, false, 1.0f },
        { false, 6.0f, -60.0f, false, std::pow (10.0f, 6.0f / 20.0f) },        // gain_extended ignored
        { false, -18.0f, 12.0f, false, std::pow (10.0f, -18.0f / 20.0f) },
        { false, 0.0f, 0.0f, true, -1.0f },                                     // inverted
        { true, 12.0f, 0.0f, false, 1.0f },                                     // gain ignored
        { true, 0.0f, 30.0f, false, std::pow (10.0f, 30.0f / 20.0f) },
        { true, 0.0f, -60.0f, false, 0.0f },                                    // floor silences
        { true, 0.0f, -59.0f, true, -std::pow (10.0f, -59.0f / 20.0f) },
    };

    for (const auto& c : cases)
    {
        gsc::CleanGain block (nullptr);
        setParam (block, "extend", c.extend ? 1.0f : 0.0f);
        setParam (block, "gain", c.gain);
        setParam (block, "gain_extended", c.gainExtended);
        setParam (block, "invert", c.invert ? 1.0f : 0.0f);
        block.prepareNode (rate, 64);

        // renderOnes returns 640 samples here. Indices 480 to 639 lie past the ramp and must match
        // the expected factor, with both channels equal.
        const auto [left, right] = renderOnes (block, rampSamples + 128);
        for (int i = rampSamples; i < (int) left.size(); ++i)
        {
            // The tolerance grows with factors above 1. For +30 dB (about 31.6) it is about
            // 3.16e-4, and otherwise it is 1e-5.
            ASSERT_NEAR (left[(size_t) i], c.expected, 1e-5f * std::max (1.0f, std::abs (c.expected)))
                << "extend " << c.extend << " gain " << c.gain << " ext " << c.gainExtended << " sample " << i;
            ASSERT_EQ (left[(size_t) i], right[(size_t) i]);
        }
    }
}

TEST (CleanGain, NewBlockFadesInOverTenMilliseconds)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::CleanGain block (nullptr);
    setParam (block, "gain", 6.0f);
    block.prepareNode (rate, 64);

    const auto target = std::pow (10.0f, 6.0f / 20.0f);
    // 640 samples cover the 480-sample ramp and 160 samples after it.
    const auto [left, right] = renderOnes (block, 640);

    // Linear from 0: sample k (0-based) carries (k + 1) / 480 of the target,
    // and the 480th sample lands exactly on it.
    for (int k : { 0, 1, 119, 239, 478 })
        EXPECT_NEAR (left[(size_t) k], target * (float) (k + 1) / rampSamples, 1e-4f) << k;
    // These use exact equality, so the ramp's last step must land on the target with no rounding
    // residue and then stay there.
    EXPECT_EQ (left[rampSamples - 1], target);
    EXPECT_EQ (left[rampSamples], target);
    EXPECT_EQ (left, right);
}

TEST (CleanGain, LaterPrepareKeepsTheLastFactor)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::CleanGain block (nullptr);
    setParam (block, "gain", -6.0f);
    block.prepareNode (rate, 64);
    // 64 samples take the ramp only 64/480 of its way.
    renderOnes (block, 64); // part of the ramp only

    // An oversampling switch re-prepares: the ramp ends where it was heading.
    block.prepareNode (4 * rate, 256);
    const auto [left, right] = renderOnes (block, 64);
    // The first sample after re-preparing at 192 kHz is already the full -6 dB factor (about
    // 0.501). The ramp is not restarted from the partial value.
    EXPECT_EQ (left.front(), std::pow (10.0f, -6.0f / 20.0f));
}

TEST (CleanGain, OffPassesUnchangedAndTextsMatch)
{
    gsc::CleanGain block (nullptr);
    setParam (block, "gain", 12.0f);
    setParam (block, "on_off", 0.0f);
    block.prepareNode (rate, 64);
    const auto [left, right] = renderOnes (block, 64);
    for (auto v : left)
        EXPECT_EQ (v, 1.0f);

    // gain_extended reads -inf dB at normalised 0 and places 0 dB at mid-travel. Parsing the text
    // "-12.5 dB" must give the same normalised value as convertTo0to1.
    auto* ext = block.getParameterTree().getParameter ("gain_extended");
    EXPECT_EQ (ext->getText (0.0f, 100), "-inf dB");
    EXPECT_EQ (ext->getText (ext->convertTo0to1 (0.0f), 100), "0.00 dB");
    EXPECT_NEAR (ext->convertTo0to1 (0.0f), 0.5f, 1e-5f); // 0 dB mid-travel
    EXPECT_FLOAT_EQ (ext->getValueForText ("-12.5 dB"), ext->convertTo0to1 (-12.5f));
}
