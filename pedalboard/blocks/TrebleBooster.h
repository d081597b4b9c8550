#pragma once

#include <array>

#include "pedalboard/graph/EffectBase.h"
#include "plugin_base/dsp/LinearRamp.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** Treble booster: one first-order section per channel derived from the booster's
    network; `boost` 0 cuts the highs, 0.25 is nearly flat, 1 lifts them by about
    19 dB, always unity at DC. Processes one or two channels on the calling thread. */
class TrebleBooster : public EffectBase
{
public:
    static constexpr const char* typeUid = "3E502513-543D-4D45-92BA-CC53CF21E952";
    static constexpr int category = toneCircuit;

    explicit TrebleBooster (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** First-order section, transposed direct form II (a0 = 1). */
    struct Section
    {
        float a1 = 0.0f, b0 = 1.0f, b1 = 0.0f;
        float s = 0.0f;

        float processSample (float x) noexcept
        {
            const float y = b0 * x + s;
            s = b1 * x - a1 * y;
            return y;
        }
    };

    /** Coefficients of the network for a boost value at a sample rate (state untouched). */
    static Section designSection (float boost, float sampleRate) noexcept;

private:
    void setCoefficients (float boost) noexcept;
    void clearNonFiniteStates() noexcept;

    // The network. Rp is the boost pot's track, Ra and Rb the fixed resistors in series
    // with its two parts, G1 and G2 the conductances around the capacitor C.
    static constexpr float Rp = 10000.0f; // ohm
    static constexpr float C = 3.9e-9f;   // F
    static constexpr float G1 = 1.0e-5f;  // S
    static constexpr float G2 = 1.0e-5f;  // S
    static constexpr float Ra = 1800.0f;  // ohm
    static constexpr float Rb = 4700.0f;  // ohm

    kvb::FloatParameter* boost = nullptr;
    float sampleRate = 48000.0f;
    kvb::LinearRamp boostRamp;
    std::array<Section, 2> sections {};
    static constexpr double rampSeconds = 0.01;
};

} // namespace gsc
