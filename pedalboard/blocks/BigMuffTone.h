#pragma once

#include <array>
#include <atomic>

#include "pedalboard/graph/EffectBase.h"
#include "plugin_base/dsp/LinearRamp.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** The fuzz's passive tone stack: a low-pass and a high-pass branch blended by the
    tone pot, with a mid-scoop resistance set by `mids`, in eleven builds (`type`).
    One biquad per channel from the bilinear transform of the network, then +6 dB.
    Processes one or two channels on the calling thread. */
class BigMuffTone : public EffectBase
{
public:
    static constexpr const char* typeUid = "FAD8DF73-921A-405F-94F7-495C48440AA5";
    static constexpr int category = toneCircuit;
    static constexpr int numVariants = 11;

    explicit BigMuffTone (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Component values of one build. R1 / C1 form the low-pass branch, C2 / Rm the
        high-pass branch with Rm = Rm0 + mids x Rmp, Rt is the tone pot's track. */
    struct Variant
    {
        float R1, C1, C2, Rm0, Rmp, Rt; // ohm, F, F, ohm, ohm, ohm
    };

    static const std::array<Variant, numVariants>& getVariants() noexcept;

    /** Biquad, transposed direct form II (a0 = 1). */
    struct Section
    {
        float a1 = 0.0f, a2 = 0.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float processSample (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x + s2 - a1 * y;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Coefficients of the network for tone a, mids b and a build (states zero). */
    static Section designSection (float tone, float mids, const Variant& variant, float sampleRate) noexcept;

    /** Fixed output gain, 10^0.3 (about +6 dB). */
    static constexpr float outputGain = 1.9952623f;

private:
    void setCoefficients (float tone, float mids) noexcept;
    void selectVariant() noexcept;

    kvb::FloatParameter* tone = nullptr;
    kvb::FloatParameter* mids = nullptr;
    std::atomic<float>* type = nullptr; // the choice index
    int variant = 2;
    float sampleRate = 48000.0f;
    kvb::LinearRamp toneRamp, midsRamp;
    std::array<Section, 2> sections {};
    static constexpr double rampSeconds = 0.01;
};

} // namespace gsc
