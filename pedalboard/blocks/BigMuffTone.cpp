/*
 * Turns tone, mids and the chosen build into one biquad per channel, using the bilinear transform
 * of the network's second-order transfer function prewarped at the geometric mean of its two RC
 * corners. prepare snaps both ramps to the controls, picks the build, designs the coefficients and
 * clears the states. process re-reads the build on every block. It then either designs once for
 * the whole block or, while a control glides, redesigns every sample and filters up to two
 * channels together. Non-finite states are cleared after the block, and the fixed gain is applied
 * last.
 */
#include "pedalboard/blocks/BigMuffTone.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/params/PercentParameter.h"

#include <cmath>

namespace gsc
{
namespace
{
EffectBase::ParameterList createParameters()
{
    auto list = EffectBase::createOnOffParameterList();
    kvb::ParamUtils::addPercentParameter (list, { "tone", 0 }, {}, 0.5f, false);
    kvb::ParamUtils::addPercentParameter (list, { "mids", 0 }, {}, 0.5f, false);

    // One empty text per build gives the choice numVariants entries; the default index is 2.
    juce::StringArray noTexts;
    for (int i = 0; i < BigMuffTone::numVariants; ++i)
        noTexts.add ({});
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "type", 0 }, juce::String(), noTexts, 2));
    return list;
}
} // namespace

// Built on the first call; rows are indexed by the type choice, so row 2 is the default build.
const std::array<BigMuffTone::Variant, BigMuffTone::numVariants>& BigMuffTone::getVariants() noexcept
{
    //      R1        C1       C2       Rm0       Rmp       Rt
    static const std::array<Variant, numVariants> variants { {
        { 22000.0f, 1.0e-8f, 4.0e-9f, 7700.0f, 28600.0f, 100000.0f },
        { 33000.0f, 1.0e-8f, 4.0e-9f, 7700.0f, 28600.0f, 100000.0f },
        { 39000.0f, 1.0e-8f, 4.0e-9f, 7700.0f, 28600.0f, 100000.0f },
        { 20000.0f, 1.0e-8f, 3.9e-9f, 7700.0f, 28600.0f, 100000.0f },
        { 39000.0f, 6.8e-9f, 6.8e-9f, 2200.0f, 25000.0f, 100000.0f },
        { 39000.0f, 1.0e-8f, 1.2e-8f, 3300.0f, 25000.0f, 100000.0f },
        { 470000.0f, 1.5e-9f, 1.5e-8f, 3300.0f, 25000.0f, 250000.0f },
        { 20000.0f, 1.0e-8f, 3.9e-9f, 10000.0f, 25000.0f, 100000.0f },
        { 39000.0f, 1.0e-8f, 1.0e-8f, 7700.0f, 28600.0f, 100000.0f },
        { 39000.0f, 5.6e-9f, 1.0e-8f, 7700.0f, 28600.0f, 100000.0f },
        { 39000.0f, 1.0e-8f, 4.0e-9f, 7700.0f, 28600.0f, 100000.0f },
    } };
    return variants;
}

BigMuffTone::BigMuffTone (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    auto& tree = getParameterTree();
    tone = findFloatParameter ("tone");
    mids = findFloatParameter ("mids");
    type = tree.getRawParameterValue ("type");
    jassert (type != nullptr);
}

BigMuffTone::Section BigMuffTone::designSection (float a, float b, const Variant& v, float fs) noexcept
{
    // For example, mids 0.5 in build 2 gives Rm = 7700 + 0.5 × 28600 = 22000 Ω.
    const float Rm = v.Rm0 + b * v.Rmp;
    const float L = v.C1 * v.C2 * Rm * v.R1;

    // Bilinear transform prewarped at the geometric mean of the two RC corners.
    constexpr float twoPi = 6.2831855f;
    // For build 2 at mids 0.5 the corners are 1/(2π·22000·4e-9) ≈ 1809 Hz and 1/(2π·39000·1e-8) ≈
    // 408 Hz, their geometric mean is ≈ 859 Hz, and w0 ≈ 5398 rad/s. At 48 kHz, K = 5398 /
    // tan(0.0562) ≈ 95,900, just under 2 fs.
    const float w0 = twoPi * std::sqrt (1.0f / (twoPi * Rm * v.C2) * 1.0f / (twoPi * v.R1 * v.C1));
    const float K = w0 / std::tan (w0 / (2.0f * fs));

    // H(s) = (Rt a L s^2 + C2 Rm (R1 + Rt) s + (1 - a) Rt + Rm)
    //      / (Rt L s^2 + ((Rt + Rm) R1 C1 + C2 Rm (R1 + Rt)) s + R1 + Rm + Rt)
    const float A = v.Rt * L * K * K;
    const float B = ((v.Rt + Rm) * v.R1 * v.C1 + v.C2 * Rm * (v.R1 + v.Rt)) * K;
    const float Z = v.R1 + Rm + v.Rt;
    const float D = 1.0f / (A + B + Z);
    // E, O and P are the numerator's s², s and constant terms; tone a shifts weight between the s²
    // term and the constant. They expand the same way: b0 = E + O + P, b1 = 2(P − E), b2 = E − O +
    // P.
    const float E = v.Rt * a * L * K * K;
    const float P = (1.0f - a) * v.Rt + Rm;
    const float O = v.C2 * Rm * (v.R1 + v.Rt) * K;

    Section s;
    s.a1 = 2.0f * (Z - A) * D;
    s.a2 = (A - B + Z) * D;
    s.b0 = (E + O + P) * D;
    s.b1 = 2.0f * (P - E) * D;
    s.b2 = (E - O + P) * D;
    return s;
}

void BigMuffTone::selectVariant() noexcept
{
    // Truncated as stored; kept inside the table whatever the raw value holds.
    const float raw = type->load (std::memory_order_relaxed);
    // The cast truncates toward zero: 12.7 gives 12, which is clamped to 10, and −0.5 gives 0. A
    // NaN or infinite value never reaches the cast and falls back to build 2.
    variant = std::isfinite (raw) ? juce::jlimit (0, numVariants - 1, (int) raw) : 2;
}

void BigMuffTone::setCoefficients (float a, float b) noexcept
{
    // Both sections share the coefficients. Their states are kept, so a redesign in mid-signal
    // does not clear them.
    const auto d = designSection (a, b, getVariants()[(size_t) variant], sampleRate);
    for (auto& s : sections)
    {
        s.a1 = d.a1;
        s.a2 = d.a2;
        s.b0 = d.b0;
        s.b1 = d.b1;
        s.b2 = d.b2;
    }
}

void BigMuffTone::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    // For example, 0.01 × 48000 = 480 samples.
    const int rampLength = (int) std::floor (rampSeconds * newSampleRate);
    toneRamp.setRampLength (rampLength);
    midsRamp.setRampLength (rampLength);
    toneRamp.reset (tone->getModulatedValue());
    midsRamp.reset (mids->getModulatedValue());
    selectVariant();
    setCoefficients (toneRamp.getCurrent(), midsRamp.getCurrent());
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0f;
}

void BigMuffTone::process (juce::AudioBuffer<float>& buffer)
{
    // Read on every block: a new build changes the coefficients at once, with no glide.
    selectVariant();
    toneRamp.setTarget (tone->getModulatedValue());
    midsRamp.setTarget (mids->getModulatedValue());

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (! toneRamp.isRamping() && ! midsRamp.isRamping())
    {
        // Designed once, with both ramps at rest; channels past the second are left as they are.
        setCoefficients (toneRamp.getCurrent(), midsRamp.getCurrent());
        for (int c = 0; c < juce::jmin (channels, (int) sections.size()); ++c)
        {
            auto& section = sections[(size_t) c];
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = section.processSample (x[i]);
        }
    }
    else if (channels <= 2)
    {
        auto* const* data = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            const float a = toneRamp.advance();
            const float b = midsRamp.advance();
            // Each sample repeats the full design, including the square root and tangent, while a
            // control glides.
            setCoefficients (a, b);
            for (int c = 0; c < channels; ++c)
                data[c][i] = sections[(size_t) c].processSample (data[c][i]);
        }
    }

    // A non-finite input would otherwise stay in the state for good.
    for (auto& s : sections)
        if (! std::isfinite (s.s1) || ! std::isfinite (s.s2))
            s.s1 = s.s2 = 0.0f;

    // 10^0.3, about +6 dB, applied to every channel.
    buffer.applyGain (outputGain);
}

} // namespace gsc
