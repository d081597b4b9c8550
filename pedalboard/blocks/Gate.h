#pragma once

#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/blocks/GateCore.h"
#include "plugin_base/dsp/LinearRamp.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** Noise gate: silences the signal while the mean of its channels stays below the
    threshold, with attack, hold and release times, followed by a ramped make-up gain.
    Processes on the calling (audio) thread. */
class Gate : public EffectBase
{
public:
    static constexpr const char* typeUid = "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9";
    static constexpr int category = utility;

    explicit Gate (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    const GateCore& getCore() const noexcept { return core; }

private:
    static ParameterList createParameters();
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    kvb::FloatParameter* threshold = nullptr;
    kvb::FloatParameter* attack = nullptr;
    kvb::FloatParameter* hold = nullptr;
    kvb::FloatParameter* release = nullptr;
    kvb::FloatParameter* makeup = nullptr;

    juce::AudioBuffer<float> sideChain;
    GateCore core;
    kvb::LinearRamp makeupRamp; // starts at 0, so a new gate fades in
    double sampleRate = 48000.0;
    static constexpr double makeupRampSeconds = 0.02;
};

} // namespace gsc
