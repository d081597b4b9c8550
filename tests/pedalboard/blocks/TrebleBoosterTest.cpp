/*
 * Compares the TrebleBooster block with Network, the first-order response of the booster circuit
 * at a boost setting. The model is mapped to the digital domain by the bilinear transform,
 * prewarped at the G1 / C corner. Three tests check measured gain against the model and against
 * rough dB landmarks, check that the designed section's pole stays inside the unit circle for
 * every boost and rate, and check that a jump in boost glides with no step in the waveform.
 */
#include <gtest/gtest.h>

#include "support/BlockHarness.h"
#include "pedalboard/blocks/TrebleBooster.h"

using namespace kgtest;

namespace
{
/** The booster network's first-order response for a boost value, and the bilinear
    prewarping scale at its G1 / C corner. */
struct Network
{
    double e, g;
    // The corner G1 / C = 1e-5 / 3.9e-9 ≈ 2564 rad/s, about 408 Hz.
    static constexpr double Rp = 10000, C = 3.9e-9, G1 = 1e-5, G2 = 1e-5, Ra = 1800, Rb = 4700;

    // e is the conductance of (1 − x)·Rp + Ra and g that of x·Rp + Rb. At x = 0 they are 1/11800
    // and 1/4700 S; at x = 1 they are 1/1800 and 1/14700 S.
    explicit Network (double x) : e (1.0 / ((1.0 - x) * Rp + Ra)), g (1.0 / (x * Rp + Rb)) {}

    std::complex<double> operator() (std::complex<double> s) const
    {
        // At s = 0 this reduces to −G1 / G2 = −1, so the DC gain is 0 dB for every boost, which is
        // why the 20 Hz cases expect 0.0.
        return ((G1 + e) * C * s + (g + e) * G1) / ((g - G2) * C * s - G2 * (g + e));
    }

    static double prewarp (double fs)
    {
        const double w0 = G1 / C;
        // This K makes the bilinear transform map the analog corner w0 exactly onto its digital
        // frequency.
        return w0 / std::tan (w0 / (2.0 * fs));
    }
};
} // namespace

TEST (TrebleBooster, MatchesTheNetworksFirstOrderResponse)
{
    struct Case { float boost; double fs; double f; double approxDb; };
    const Case cases[] = {
        { 0.0f, 48000, 20, 0.0 },    { 0.0f, 48000, 1000, -3.7 },    { 0.0f, 48000, 10000, -6.6 },
        { 0.25f, 48000, 20, 0.0 },   { 0.25f, 48000, 1000, -0.5 },   { 0.25f, 48000, 10000, -0.8 },
        { 1.0f, 48000, 20, 0.0 },    { 1.0f, 48000, 1000, 7.5 },     { 1.0f, 48000, 10000, 19.2 },
        { 0.6f, 44100, 3000, NAN },  { 0.8f, 192000, 15000, NAN },   { 1.0f, 96000, 40000, NAN },
    };
    double worst = 0.0;
    for (const auto& c : cases)
    {
        gsc::TrebleBooster booster (nullptr);
        setPlain (booster, "boost", c.boost);
        booster.prepareNode (c.fs, 512);
        const double measured = measureGainDb (booster, c.fs, c.f, 2);
        const double expected = bilinearMagnitudeDb (Network (c.boost), Network::prewarp (c.fs), c.f, c.fs);
        EXPECT_NEAR (measured, expected, 0.01) << "boost " << c.boost << ", " << c.f << " Hz at " << c.fs;
        worst = std::max (worst, std::abs (measured - expected));
        if (! std::isnan (c.approxDb))
            EXPECT_NEAR (measured, c.approxDb, 0.06) << "boost " << c.boost << ", " << c.f << " Hz";
    }
    std::cout << "[ measured ] worst deviation from the analytic first-order response: " << worst << " dB\n";
}

TEST (TrebleBooster, StableForEveryBoostAndRate)
{
    for (double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (int i = 0; i <= 100; ++i)
        {
            // The section is designed for each of 101 boost steps at six rates, and its pole
            // magnitude |a1| must stay below 1.
            const auto s = gsc::TrebleBooster::designSection ((float) i / 100.0f, (float) fs);
            ASSERT_LT (std::abs (s.a1), 1.0f) << "boost " << i << "% at " << fs;
        }
}

TEST (TrebleBooster, BoostGlidesWithoutSteps)
{
    // A 1 kHz tone while boost jumps from 0 to 1: the level moves over 10 ms without
    // a jump in the waveform, then settles on the new response.
    juce::ScopedNoDenormals noDenormals;
    constexpr double fs = 48000;
    gsc::TrebleBooster booster (nullptr);
    setPlain (booster, "boost", 0.0f);
    booster.prepareNode (fs, 480);

    const double w = juce::MathConstants<double>::twoPi * 1000.0 / fs;
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, 480);
    int n = 0;
    for (int blk = 0; blk < 20; ++blk)
    {
        // Boost jumps at block 10, which is sample 4800.
        if (blk == 10)
            setPlain (booster, "boost", 1.0f);
        for (int i = 0; i < 480; ++i, ++n)
            buffer.setSample (0, i, (float) (0.25 * std::sin (w * n)));
        booster.processNode (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 480);
    }

    float steadyStep = 0.0f, glideStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
    {
        const float d = std::abs (out[i] - out[i - 1]);
        // Samples 4800 to 5279 are the 10 ms glide, 480 samples at 48 kHz. Samples from 6000 on
        // are the settled boosted tone, whose largest sample-to-sample step bounds the glide's
        // with 5% slack.
        if (i >= 4800 && i < 5280)
            glideStep = std::max (glideStep, d);
        if (i >= 6000)
            steadyStep = std::max (steadyStep, d);
    }
    EXPECT_LE (glideStep, steadyStep * 1.05f);

    // The boosted level holds once the glide is over.
    const double expected = bilinearMagnitudeDb (Network (1.0), Network::prewarp (fs), 1000, fs);
    std::vector<float> in (out.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) (0.25 * std::sin (w * (double) i));
    // The fit starts at sample 5760, one block after the glide window. The input sine is rebuilt
    // from the same formula to give the reference amplitude.
    EXPECT_NEAR (20.0 * std::log10 (sineAmplitude (out, 5280 + 480, w) / sineAmplitude (in, 5280 + 480, w)), expected, 0.01);
}
