/*
 * Compares DCBlocker with a second-order Butterworth high-pass discretised by the bilinear
 * transform, measuring gain at several cutoffs, frequencies and rates. It then checks that
 * constant input decays to zero, and that a cutoff at or past Nyquist is clamped so the filter
 * stays stable.
 */
#include <gtest/gtest.h>

#include "support/BlockHarness.h"
#include "pedalboard/blocks/DCBlocker.h"

using namespace kgtest;

namespace
{
/** Second-order Butterworth high-pass, s normalised to the cutoff. */
std::complex<double> butterworthHighPass (std::complex<double> s)
{
    // At s = j, the normalised cutoff, the magnitude is 1/sqrt(2), which is -3.01 dB.
    return s * s / (s * s + std::sqrt (2.0) * s + 1.0);
}

double analyticDb (double cutoff, double f, double fs)
{
    // K = cot(pi fc / fs) is the bilinear warping constant that maps the analogue cutoff exactly
    // onto the digital one. For 30 Hz at 48 kHz, K is about 509.
    const double K = 1.0 / std::tan (juce::MathConstants<double>::pi * cutoff / fs);
    return bilinearMagnitudeDb (butterworthHighPass, K, f, fs);
}
} // namespace

TEST (DCBlocker, MatchesTheTrapezoidalButterworthHighPass)
{
    struct Case { double fs; float cutoff; double f; };
    const Case cases[] = {
        { 48000, 30.0f, 30 },  { 48000, 30.0f, 10 }, { 48000, 30.0f, 1000 }, { 48000, 30.0f, 100 },
        { 48000, 5.0f, 5 },    { 48000, 50.0f, 20 }, { 192000, 30.0f, 30 }, { 44100, 50.0f, 60 },
    };
    double worst = 0.0;
    for (const auto& c : cases)
    {
        gsc::DCBlocker blocker;
        setPlain (blocker, "freq", c.cutoff);
        blocker.prepareNode (c.fs, 512);
        // Each measured gain must lie within 0.01 dB of the analytic curve. worst records the
        // largest deviation for the printed summary.
        const double measured = measureGainDb (blocker, c.fs, c.f, 2, 512, 0.5, 0.2);
        EXPECT_NEAR (measured, analyticDb (c.cutoff, c.f, c.fs), 0.01)
            << "cutoff " << c.cutoff << " Hz, " << c.f << " Hz at " << c.fs;
        worst = std::max (worst, std::abs (measured - analyticDb (c.cutoff, c.f, c.fs)));
    }
    std::cout << "[ measured ] worst deviation from the analytic high-pass: " << worst << " dB\n";

    // The default cutoff puts its own frequency 3 dB down and leaves 1 kHz alone.
    gsc::DCBlocker blocker;
    blocker.prepareNode (48000, 512);
    EXPECT_NEAR (measureGainDb (blocker, 48000, 30, 1, 512, 0.5, 0.2), -3.01, 0.02);
    EXPECT_NEAR (measureGainDb (blocker, 48000, 1000), 0.0, 0.01);
}

TEST (DCBlocker, ConstantInputDecaysToZero)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::DCBlocker blocker;
    blocker.prepareNode (48000, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    // One hundred 480-sample blocks make 48000 samples, one second at 48 kHz. The channels carry
    // different constants, 0.5 and -1.0, and only channel 0 of the last block is checked.
    for (int blk = 0; blk < 100; ++blk) // one second
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 0 ? 0.5f : -1.0f, 480);
        blocker.process (buffer);
    }
    EXPECT_LT (buffer.getMagnitude (0, 480), 1.0e-6f);
}

TEST (DCBlocker, CutoffStaysBelowHalfTheSampleRate)
{
    // 50 Hz at a 80 Hz rate would sit past Nyquist, where tan() turns negative and
    // the filter blows up; the cutoff is held at 0.49 x the rate instead.
    juce::ScopedNoDenormals noDenormals;
    gsc::DCBlocker blocker;
    setPlain (blocker, "freq", 50.0f);
    blocker.prepareNode (80.0, 64);
    // 0.49 x 80 Hz is 39.2 Hz, just under the 40 Hz Nyquist frequency.
    EXPECT_FLOAT_EQ (blocker.getEffectiveCutoff(), 0.49f * 80.0f);

    juce::Random r (7);
    juce::AudioBuffer<float> buffer (2, 64);
    // Each of 200 blocks of uniform noise in [-1, 1) must give finite output with a channel 0 peak
    // under 10.
    for (int blk = 0; blk < 200; ++blk)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);
        blocker.process (buffer);
        ASSERT_TRUE (allFinite (buffer));
        ASSERT_LT (buffer.getMagnitude (0, 64), 10.0f);
    }
}
