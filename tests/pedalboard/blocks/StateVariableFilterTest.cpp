/*
 * Checks the StateVariableFilter block against an analytic low/band/high blend of the second-order
 * prototype, mapped to the digital domain with the bilinear transform. Svf gives the prototype's
 * response, and analyticDb prewarps it so the digital cutoff lands on the set frequency. Settings
 * go in through setPlain on the parameter ids, and morphOf maps each fixed mode onto the morph
 * axis, so one model covers both the fixed and the multi modes. The tests cover the morph weights,
 * measured gain against the model, the fixed modes at DC and at the cutoff, cutoff clamping,
 * stereo against two mono filters, gliding controls, and restoring multi_mode from stored state.
 */
#include <gtest/gtest.h>

#include "support/BlockHarness.h"
#include "pedalboard/blocks/StateVariableFilter.h"

using namespace kgtest;

namespace
{
/** Low, band and high outputs of the second-order state-variable filter, s normalised
    to the cutoff, blended with the morph weights. */
struct Svf
{
    // k is the damping term 1 / Q of the denominator.
    double k;
    gsc::StateVariableFilter::Weights w;

    std::complex<double> operator() (std::complex<double> s) const
    {
        const auto d = s * s + k * s + 1.0;
        // At the cutoff, s = j, the denominator is k·j, so the band output there has magnitude
        // w.band · Q.
        return ((double) w.low + (double) w.band * s + (double) w.high * s * s) / d;
    }
};

double analyticDb (double cutoff, double q, float morph, double f, double fs)
{
    // K = cot(π · cutoff / fs) is the prewarped bilinear scale, which makes the digital response
    // match the prototype exactly at the cutoff.
    const double K = 1.0 / std::tan (juce::MathConstants<double>::pi * cutoff / fs);
    return bilinearMagnitudeDb (Svf { 1.0 / q, gsc::StateVariableFilter::morphWeights (morph) }, K, f, fs);
}

struct Setting
{
    float freq, q;
    bool multi;
    float modeOrMorph;
};

void apply (gsc::StateVariableFilter& f, const Setting& s)
{
    setPlain (f, "freq", s.freq);
    setPlain (f, "q_value", s.q);
    setPlain (f, "multi_mode", s.multi ? 1.0f : 0.0f);
    // With multi_mode on, the value is written to multi_mode_type as a morph; otherwise it is
    // written to mode as a fixed mode index.
    setPlain (f, s.multi ? "multi_mode_type" : "mode", s.modeOrMorph);
}

float morphOf (const Setting& s)
{
    if (s.multi)
        return s.modeOrMorph;
    // Fixed mode 0 sits at morph 0 (low-pass), 1 at morph 1 (high-pass) and 2 at morph 0.5
    // (band-pass); any other value falls back to 0.
    return s.modeOrMorph == 1.0f ? 1.0f : (s.modeOrMorph == 2.0f ? 0.5f : 0.0f);
}
/** Keeps the channel renderer's pool alive across the filters a test creates, as the
    other blocks of a graph would, so that each filter does not start a pool of its own. */
class StateVariableFilterTest : public ::testing::Test
{
protected:
    gsc::StateVariableFilter poolKeeper { nullptr };
};
} // namespace

TEST (StateVariableFilter, MorphWeightsCrossFadeNeighbouringOutputs)
{
    struct Case { float m, low, band, high; };
    // Adjacent outputs cross-fade. Band peaks at √2 at morph 0.5, and at the quarter points band
    // is 1 while the outgoing or incoming output is 1/√2.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 0.0f },         { 0.25f, 0.70710677f, 1.0f, 0.0f },
        { 0.5f, 0.0f, 1.4142135f, 0.0f },   { 0.75f, 0.0f, 1.0f, 0.70710677f },
        { 1.0f, 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto w = gsc::StateVariableFilter::morphWeights (c.m);
        EXPECT_NEAR (w.low, c.low, 1e-6f) << c.m;
        EXPECT_NEAR (w.band, c.band, 1e-6f) << c.m;
        EXPECT_NEAR (w.high, c.high, 1e-6f) << c.m;
    }
}

TEST_F (StateVariableFilterTest, MatchesTheAnalyticResponseOfEachOutputAndMorph)
{
    const Setting settings[] = {
        { 1000, 0.7071f, false, 0 }, { 1000, 0.7071f, false, 1 }, { 1000, 0.7071f, false, 2 },
        { 300, 3.0f, false, 0 },     { 5000, 0.3f, false, 1 },     { 2000, 5.0f, false, 2 },
        { 800, 1.2f, true, 0.25f },  { 3000, 0.7071f, true, 0.6f }, { 8000, 2.0f, true, 0.9f },
    };
    double worst = 0.0;
    // Each frequency gets a newly built filter, so no measurement inherits state or a glide from
    // the one before.
    for (double fs : { 48000.0, 96000.0 })
        for (const auto& s : settings)
            for (double f : { 100.0, 0.5 * s.freq, (double) s.freq, 2.0 * s.freq, 15000.0 })
            {
                gsc::StateVariableFilter filter (nullptr);
                apply (filter, s);
                filter.prepareNode (fs, 512);
                // Stereo goes through the channel renderer, as in the plug-in.
                const double measured = measureGainDb (filter, fs, f, 2, 512, 0.1, 0.03);
                const double expected = analyticDb (s.freq, s.q, morphOf (s), f, fs);
                EXPECT_NEAR (measured, expected, 0.01)
                    << "cutoff " << s.freq << ", Q " << s.q << ", morph " << morphOf (s) << ", " << f << " Hz at " << fs;
                worst = std::max (worst, std::abs (measured - expected));
            }
    std::cout << "[ measured ] worst deviation from the analytic low/band/high blend: " << worst << " dB\n";
}

TEST (StateVariableFilter, FixedModesAtTheirLandmarks)
{
    // Low-pass passes DC, high-pass removes it, band-pass at Q 0.7071 is unity at the cutoff.
    juce::ScopedNoDenormals noDenormals;
    // Twenty blocks of 480 samples at 48 kHz, 0.2 s of constant 0.5 in total, let the step
    // response settle before the last sample of channel 1 is read.
    for (int mode : { 0, 1 })
    {
        gsc::StateVariableFilter filter (nullptr);
        apply (filter, { 1000, 0.7071f, false, (float) mode });
        filter.prepareNode (48000, 480);
        juce::AudioBuffer<float> buffer (2, 480);
        for (int blk = 0; blk < 20; ++blk)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 480);
            filter.processNode (buffer);
        }
        EXPECT_NEAR (buffer.getSample (1, 479), mode == 0 ? 0.5f : 0.0f, 1e-5f) << "mode " << mode;
    }

    gsc::StateVariableFilter band (nullptr);
    apply (band, { 1000, 0.7071f, false, 2 });
    band.prepareNode (48000, 512);
    // At morph 0.5 the band weight is √2 ≈ 1.4142, and w.band · Q = 1.4142 · 0.7071 ≈ 1, so 0 dB
    // at the cutoff follows from the model.
    EXPECT_NEAR (measureGainDb (band, 48000, 1000, 2), 0.0, 0.01);
}

TEST_F (StateVariableFilterTest, CutoffStaysBelowHalfTheSampleRate)
{
    // 20 kHz at 32 kHz (and beyond 0.49 x 44.1 kHz) would make tan() negative and the
    // filter unstable; it runs at 0.49 x the rate instead and stays finite.
    for (double fs : { 32000.0, 44100.0, 22050.0 })
        for (float mode : { 0.0f, 1.0f, 2.0f })
        {
            gsc::StateVariableFilter filter (nullptr);
            apply (filter, { 20000, 5.0f, false, mode });
            filter.prepareNode (fs, 256);
            // The clamp is min(20000, 0.49 · fs): 15680 Hz at 32 kHz, 10804.5 Hz at 22.05 kHz, and
            // unchanged at 44.1 kHz, where 0.49 · fs is 21609 Hz.
            EXPECT_FLOAT_EQ (filter.clampCutoff (20000.0f), juce::jmin (20000.0f, 0.49f * (float) fs));

            juce::ScopedNoDenormals noDenormals;
            juce::Random r (11);
            juce::AudioBuffer<float> buffer (2, 256);
            for (int blk = 0; blk < 100; ++blk)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);
                filter.processNode (buffer);
                ASSERT_TRUE (allFinite (buffer)) << fs << " mode " << mode;
                // With Q 5 and input in [-1, 1], a peak below 50 keeps the output bounded as well
                // as finite.
                ASSERT_LT (buffer.getMagnitude (0, 256), 50.0f) << fs << " mode " << mode;
            }

            const double cutoff = filter.clampCutoff (20000.0f);
            // The model uses the clamped cutoff, so the filter has to run at the clamped frequency
            // and not at the 20 kHz that was asked for.
            EXPECT_NEAR (measureGainDb (filter, fs, 1000, 2), analyticDb (cutoff, 5.0, morphOf ({ 0, 0, false, mode }), 1000, fs), 0.01);
        }
}

TEST (StateVariableFilter, ParallelStereoEqualsChannelByChannel)
{
    // The stereo path runs on the channel renderer; each channel must come out exactly
    // as a mono filter of the same settings renders it.
    juce::ScopedNoDenormals noDenormals;
    gsc::StateVariableFilter stereo (nullptr), left (nullptr), right (nullptr);
    for (auto* f : { &stereo, &left, &right })
    {
        apply (*f, { 1500, 2.0f, true, 0.4f });
        f->prepareNode (48000, 256);
    }

    juce::Random r (5);
    juce::AudioBuffer<float> s (2, 256), l (1, 256), rt (1, 256);
    for (int blk = 0; blk < 50; ++blk)
    {
        for (int i = 0; i < 256; ++i)
        {
            s.setSample (0, i, r.nextFloat() - 0.5f);
            s.setSample (1, i, r.nextFloat() - 0.5f);
        }
        // The mono buffers take copies of each stereo channel before any processing, so all three
        // filters see the same input.
        l.copyFrom (0, 0, s, 0, 0, 256);
        rt.copyFrom (0, 0, s, 1, 0, 256);
        stereo.processNode (s);
        left.processNode (l);
        right.processNode (rt);
        // memcmp requires the stereo channels to match the mono renders bit for bit.
        ASSERT_EQ (0, std::memcmp (s.getReadPointer (0), l.getReadPointer (0), 256 * sizeof (float))) << blk;
        ASSERT_EQ (0, std::memcmp (s.getReadPointer (1), rt.getReadPointer (0), 256 * sizeof (float))) << blk;
    }
}

TEST (StateVariableFilter, CutoffAndMorphGlideThenSettle)
{
    gsc::StateVariableFilter filter (nullptr);
    apply (filter, { 500, 0.7071f, true, 0.0f });
    filter.prepareNode (48000, 512);
    // A new filter's morph starts at the low-pass and glides to its setting.
    EXPECT_NEAR (measureGainDb (filter, 48000, 4000, 2), analyticDb (500, 0.7071, 0.0f, 4000, 48000), 0.01);

    // Cutoff and morph both change after prepare. The next measurement is compared with the 4 kHz
    // high-pass response, so both glides must have finished within it.
    setPlain (filter, "freq", 4000.0f);
    setPlain (filter, "multi_mode_type", 1.0f);
    EXPECT_NEAR (measureGainDb (filter, 48000, 1000, 2, 512, 0.1), analyticDb (4000, 0.7071, 1.0f, 1000, 48000), 0.01);
}

TEST (StateVariableFilter, OlderStatesComeBackInFixedMode)
{
    struct Case { const char* version; bool multiKept; };
    // A state saved with multi_mode on comes back with it off for the first two version strings
    // and keeps it for the later two.
    for (auto c : { Case { "1.0.0", false }, Case { "1.0.1", false }, Case { "1.0.2", true }, Case { "2.0.0", true } })
    {
        gsc::StateVariableFilter source (nullptr), restored (nullptr);
        setPlain (source, "multi_mode", 1.0f);
        auto xml = source.writeState();
        restored.readState (xml.get(), kvb::parseVersion (c.version), false);
        EXPECT_EQ (*restored.getParameterTree().getRawParameterValue ("multi_mode") == 1.0f, c.multiKept) << c.version;
    }
}
