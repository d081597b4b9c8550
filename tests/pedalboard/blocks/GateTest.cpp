#include <gtest/gtest.h>

#include "support/BlockHarness.h"
#include "pedalboard/blocks/Gate.h"

using namespace kgtest;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 64;

/** Runs a gate over a mono signal and returns output / input per sample (the gain the
    gate applied), after 30 ms of near-silence that closes it and lets make-up settle. */
struct GateRun
{
    gsc::Gate gate { nullptr };
    std::vector<float> gain;
    int signalStart = 0;

    GateRun (float attack, float hold, float release, float thresh = -35.0f)
    {
        setPlain (gate, "attack", attack);
        setPlain (gate, "hold", hold);
        setPlain (gate, "release", release);
        setPlain (gate, "thresh", thresh);
        gate.prepareNode (fs, blockSize);
    }

    void run (const std::vector<float>& signal)
    {
        juce::ScopedNoDenormals noDenormals;
        constexpr float floorLevel = 0.0005f; // -66 dB: below every threshold
        std::vector<float> in ((size_t) (0.03 * fs), floorLevel);
        signalStart = (int) in.size();
        in.insert (in.end(), signal.begin(), signal.end());

        juce::AudioBuffer<float> buffer (1, blockSize);
        for (size_t pos = 0; pos + blockSize <= in.size(); pos += blockSize)
        {
            buffer.copyFrom (0, 0, in.data() + pos, blockSize);
            gate.processNode (buffer);
            for (int i = 0; i < blockSize; ++i)
                gain.push_back (buffer.getSample (0, i) / in[pos + (size_t) i]);
        }
    }

    int ms (double t) const { return (int) std::lround (t * fs / 1000.0); }
};

std::vector<float> constant (float level, double seconds)
{
    return std::vector<float> ((size_t) (seconds * fs), level);
}
} // namespace

TEST (Gate, OpensOnlyAboveTheThreshold)
{
    struct Case { float thresh, level; bool opens; };
    const Case cases[] = {
        { -35.0f, 0.0200f, true },  { -35.0f, 0.0160f, false },
        { -60.0f, 0.0012f, true },  { -60.0f, 0.0008f, false },
        { 0.0f, 0.99f, false },     { -20.0f, 0.11f, true },
    };
    for (const auto& c : cases)
    {
        GateRun r (10.0f, 200.0f, 400.0f, c.thresh);
        r.run (constant (c.level, 0.1));
        EXPECT_EQ (r.gain.back() > 0.9f, c.opens) << c.thresh << " dB, level " << c.level;
        EXPECT_EQ (r.gate.getCore().getState() != gsc::GateCore::closed, c.opens);
    }
}

TEST (Gate, SilenceStaysSilent)
{
    gsc::Gate gate (nullptr);
    gate.prepareNode (fs, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int blk = 0; blk < 50; ++blk)
    {
        buffer.clear();
        gate.processNode (buffer);
        ASSERT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    }
    EXPECT_EQ (gate.getCore().getState(), gsc::GateCore::closed);
    EXPECT_EQ (gate.getCore().getGain()[255], 0.0f);
}

TEST (Gate, AttackHoldAndReleaseShapeTheGain)
{
    struct Case { float attack, hold, release; };
    for (auto c : { Case { 10, 200, 400 }, Case { 1, 50, 100 }, Case { 30, 500, 50 }, Case { 5, 20, 1000 }, Case { 20, 100, 200 } })
    {
        // A burst well above the threshold, then a level below it.
        GateRun r (c.attack, c.hold, c.release);
        auto signal = constant (0.5f, 0.1);
        const int burstEnd = (int) signal.size();
        auto tail = constant (0.001f, (c.hold + 3.0 * c.release + 300.0) / 1000.0);
        signal.insert (signal.end(), tail.begin(), tail.end());
        r.run (signal);
        const auto& g = r.gain;
        const int open = r.signalStart;

        // Opens on the first loud sample; the gain rises with the attack time constant.
        EXPECT_LT (g[(size_t) open - 1], 1e-3f);
        EXPECT_NEAR (g[(size_t) (open + r.ms (c.attack))], 1.0 - std::exp (-1.0), 0.02) << "attack " << c.attack;

        // The envelope starts falling when the burst ends; the gate holds at least
        // `hold` from there and closes as soon as hold has passed below the threshold.
        const int fall = open + burstEnd;
        int close = -1;
        for (int i = fall + 1; i < (int) g.size(); ++i)
            if (g[(size_t) i] < g[(size_t) i - 1])
            {
                close = i - 1; // the last sample still driven towards open
                break;
            }
        ASSERT_GT (close, 0) << "never closed";

        // The envelope (release 4 x attack) falls from 0.5 towards 0.001 and crosses the
        // -35 dB threshold at tCross; the gate closes at whichever of that and `hold` is later.
        const double tau = 4.0 * c.attack;
        const double tCross = tau * std::log (0.499 / (std::pow (10.0, -35.0 / 20.0) - 0.001));
        const double closeMs = (close - fall) * 1000.0 / fs;
        EXPECT_NEAR (closeMs, std::max ((double) c.hold, tCross), 0.25) << "hold " << c.hold << ", attack " << c.attack;
        // Measured to the last sample still driven open, and the hold count includes the
        // first falling sample: two samples short of the time at most.
        EXPECT_GE (closeMs, c.hold - 2000.0 / fs - 1e-9);

        // Then the gain decays with the release time constant.
        const double releaseRatio = g[(size_t) (close + r.ms (c.release))] / g[(size_t) close];
        EXPECT_NEAR (releaseRatio, std::exp (-1.0), 0.02) << "release " << c.release;

        std::cout << "[ measured ] attack " << c.attack << " ms: gain " << g[(size_t) (open + r.ms (c.attack))]
                  << " after it (1 - 1/e = 0.632); closed after " << closeMs << " ms (expected "
                  << std::max ((double) c.hold, tCross) << "); release " << c.release << " ms: ratio "
                  << releaseRatio << " (1/e = 0.368)\n";
    }
}

TEST (Gate, OppositeChannelsKeepItClosed)
{
    // The side chain is the plain mean of the channels: x and -x cancel before rectification.
    juce::ScopedNoDenormals noDenormals;
    gsc::Gate gate (nullptr);
    gate.prepareNode (fs, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    int n = 0;
    for (int blk = 0; blk < 40; ++blk)
    {
        for (int i = 0; i < 256; ++i, ++n)
        {
            const float x = 0.8f * std::sin (0.05f * (float) n);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }
        gate.processNode (buffer);
        ASSERT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        ASSERT_EQ (buffer.getMagnitude (1, 0, 256), 0.0f);
    }
    EXPECT_EQ (gate.getCore().getState(), gsc::GateCore::closed);
}

TEST (Gate, MakeUpGainFadesInAndFollows)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::Gate gate (nullptr);
    setPlain (gate, "makeup", 12.0f);
    setPlain (gate, "attack", 1.0f);
    gate.prepareNode (fs, 480);
    // Two channels: once the ramp has landed, the make-up gain reaches both alike.
    juce::AudioBuffer<float> buffer (2, 480);
    for (int blk = 0; blk < 20; ++blk)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, 480);
        gate.processNode (buffer);
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 479), 0.1f * std::pow (10.0f, 12.0f / 20.0f), 1e-4f) << "channel " << ch;
}
