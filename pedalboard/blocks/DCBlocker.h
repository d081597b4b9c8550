#pragma once

#include <array>

#include "pedalboard/graph/EffectBase.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** Second-order Butterworth high-pass (trapezoidal state-variable form) that removes
    the DC offset and sub-audio content of asymmetric clipping. Not a graph node: the
    overdrive owns one and calls prepare() and process() on its own buffer directly.
    Handles at most two channels. */
class DCBlocker : public EffectBase
{
public:
    static constexpr const char* typeUid = "7443B15A-B104-477B-A5FE-FE3939512E8F";
    static constexpr int category = fixedNode;

    explicit DCBlocker (juce::UndoManager* undoManager = nullptr);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The cutoff the filter runs at: the parameter, kept below 0.49 x the sample rate. */
    float getEffectiveCutoff() const noexcept;

private:
    void updateCoefficients() noexcept;

    kvb::FloatParameter* frequency = nullptr;
    std::array<float, 2> ic1 {}, ic2 {};
    float cutoff = 1000.0f; // Hz
    static constexpr float k = 1.0f / 0.70710677f; // damping 1/Q, Butterworth
    float g = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f;
    double sampleRate = 44100.0;
};

} // namespace gsc
