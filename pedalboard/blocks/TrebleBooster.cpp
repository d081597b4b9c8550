#include "pedalboard/blocks/TrebleBooster.h"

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
    kvb::ParamUtils::addPercentParameter (list, { "boost", 0 }, {}, 0.25f, false);
    return list;
}
} // namespace

TrebleBooster::TrebleBooster (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    boost = findFloatParameter ("boost");
}

TrebleBooster::Section TrebleBooster::designSection (float x, float fs) noexcept
{
    const float e = 1.0f / ((1.0f - x) * Rp + Ra);
    const float g = 1.0f / (x * Rp + Rb);

    // Bilinear transform prewarped at the G1 / C corner.
    const float w0 = G1 / C;
    const float K = w0 / std::tan (w0 / (2.0f * fs));

    // H(s) = (N1 s + N0) / (D1 s + D0)
    const float N1 = (G1 + e) * C;
    const float N0 = (g + e) * G1;
    const float D1 = (g - G2) * C;
    const float D0 = -G2 * (g + e);

    const float r = 1.0f / (D1 * K + D0);
    Section s;
    s.b0 = (N1 * K + N0) * r;
    s.b1 = (N0 - N1 * K) * r;
    s.a1 = (D0 - D1 * K) * r;

    // The prototype's pole lies in the right half-plane; reflecting the digital pole
    // into the unit circle keeps the magnitude response and makes the section stable.
    if (-D0 / D1 > 0.0f)
    {
        const float inv = 1.0f / s.a1;
        s.b0 *= inv;
        s.b1 *= inv;
        s.a1 = inv;
    }
    return s;
}

void TrebleBooster::setCoefficients (float x) noexcept
{
    const auto d = designSection (x, sampleRate);
    for (auto& s : sections)
    {
        s.a1 = d.a1;
        s.b0 = d.b0;
        s.b1 = d.b1;
    }
}

void TrebleBooster::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    boostRamp.setRampLength ((int) std::floor (rampSeconds * newSampleRate));
    boostRamp.reset (boost->getModulatedValue());
    setCoefficients (boostRamp.getCurrent());
    for (auto& s : sections)
        s.s = 0.0f;
}

void TrebleBooster::clearNonFiniteStates() noexcept
{
    // A non-finite input would otherwise stay in the state for good.
    for (auto& s : sections)
        if (! std::isfinite (s.s))
            s.s = 0.0f;
}

void TrebleBooster::process (juce::AudioBuffer<float>& buffer)
{
    boostRamp.setTarget (boost->getModulatedValue());
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (! boostRamp.isRamping())
    {
        setCoefficients (boostRamp.getCurrent());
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
        // While boost glides the response follows it sample by sample.
        auto* const* data = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            setCoefficients (boostRamp.advance());
            for (int c = 0; c < channels; ++c)
                data[c][i] = sections[(size_t) c].processSample (data[c][i]);
        }
    }

    clearNonFiniteStates();
}

} // namespace gsc
