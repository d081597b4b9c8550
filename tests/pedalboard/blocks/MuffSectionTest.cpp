/*
 * Checks the first-order filter sections against their designed responses, reading each magnitude
 * straight from the section's coefficients instead of running audio, except where settling or a
 * cutoff glide is the point. The input/output helper is driven block by block to check that a
 * cutoff requested above Nyquist is capped, and is reached by gliding without the signal blowing
 * up.
 */
#include "pedalboard/blocks/MuffInOut.h"
#include "pedalboard/blocks/MuffSection.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>

namespace
{
/** Magnitude of a first-order section's response at f, from its coefficients. */
double magnitudeAt (const gsc::MuffSection& s, double f, double fs)
{
    // z stands for e^(-jω), the one-sample delay on the unit circle: f = 0 gives z = 1, so the
    // gain is |b0 + b1| / |1 + a1|, and f = fs / 2 gives z = -1, so the gain is |b0 - b1| / |1 -
    // a1|.
    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
    return std::abs (((double) s.getB0() + (double) s.getB1() * z) / (1.0 + (double) s.getA1() * z));
}
} // namespace

TEST (MuffSection, OutputHighPassBlocksDcAndPassesNyquist)
{
    for (float fs : { 32000.0f, 48000.0f, 192000.0f, 768000.0f })
    {
        gsc::MuffSection s;
        s.designOutputHighPass (fs);
        EXPECT_NEAR (magnitudeAt (s, 0.0, fs), 0.0, 1e-6);
        EXPECT_NEAR (magnitudeAt (s, fs / 2, fs), 1.0, 1e-6);
        // The -3 dB point must stay at 16 Hz at every tested rate, from 32 kHz up to 768 kHz.
        EXPECT_NEAR (magnitudeAt (s, 16.0, fs), std::sqrt (0.5), 1e-3);
    }
}

TEST (MuffSection, CouplingHighPassSettlesConstantInputToZero)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::MuffSection s;
    s.designCouplingHighPass (48000.0f);
    // The first sample overwrites this start value; one second of a constant 0.5 must then decay
    // to zero.
    float y = 1.0f;
    for (int i = 0; i < 48000; ++i)
        y = s.processSample (0.5f);
    EXPECT_NEAR (y, 0.0f, 2e-5f); // single-precision rounding floor
    // High-frequency gain 0.01 / 0.011.
    EXPECT_NEAR (magnitudeAt (s, 5000.0, 48000.0), 0.01 / 0.011, 1e-3);
}

TEST (MuffSection, LowPassCornerStaysBelowNyquist)
{
    struct Case
    {
        float fc, fs;
    };
    for (auto c : { Case { 3060.0f, 48000.0f }, Case { 22000.0f, 192000.0f }, Case { 22000.0f, 32000.0f },
                    Case { 22000.0f, 44100.0f }, Case { 500.0f, 32000.0f } })
    {
        gsc::MuffSection s;
        s.designLowPass (c.fc, c.fs);
        // A requested corner above the cap, such as 22 kHz at 32 kHz, is expected to land at the
        // cap instead.
        const double corner = std::min (c.fc, gsc::MuffSection::maxLowPassCutoff (c.fs));
        SCOPED_TRACE (testing::Message() << "fc " << c.fc << " fs " << c.fs);
        EXPECT_LT (std::abs (s.getA1()), 1.0f);
        EXPECT_NEAR (magnitudeAt (s, 0.0, c.fs), 1.0, 1e-5);
        EXPECT_NEAR (magnitudeAt (s, corner, c.fs), std::sqrt (0.5), 2e-3);
        EXPECT_LE (magnitudeAt (s, c.fs / 2, c.fs), 1e-3);
    }
}

// The top of the harmonics control (22 kHz) lies above Nyquist at 32 and 44.1 kHz; the glide
// and every redesign along it stay below 0.49 x the rate.
TEST (MuffSection, InputCutoffGlideStaysBelowNyquist)
{
    juce::ScopedNoDenormals noDenormals;
    for (float fs : { 32000.0f, 44100.0f })
    {
        gsc::MuffInOut io;
        io.prepare (fs, 22000.0f, 1.0f, 1.0f);
        // 22 kHz lies above Nyquist at both rates, so preparing with it lands directly on 0.49 x
        // fs, which is 15680 Hz at 32 kHz.
        EXPECT_FLOAT_EQ (io.getCurrentCutoff(), 0.49f * fs);
        // Preparing again at 500 Hz sets the start of the glide that the blocks below request back
        // up to 22 kHz.
        io.prepare (fs, 500.0f, 1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (3);
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            io.processInput (buffer, 22000.0f, 1.0f);
            EXPECT_LE (io.getCurrentCutoff(), 0.49f * fs * 1.0001f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_LT (std::abs (buffer.getSample (ch, i)), 4.0f);
        }
        // 40 blocks of 256 samples, 10240 in all, must be enough for the glide to finish.
        EXPECT_FALSE (io.isCutoffGliding());
    }
}
