#pragma once

#include "framework/audio/ChannelRenderer.h"
#include "framework/audio/IChannelRenderer.h"
#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/blocks/BaxandallWDF.h"
#include "plugin_base/dsp/LinearRamp.h"

#include <array>
#include <memory>

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{
/** Passive bass/treble tone stack as a circuit model, one tree per channel, +21 dB
    after the network. Controls glide over 50 ms. A stereo buffer renders its two
    channels in parallel on the channel renderer's pool. */
class BaxandallEQ : public EffectBase, public cmn::IChannelRenderer
{
public:
    static constexpr const char* typeUid = "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4";
    static constexpr int category = toneCircuit;

    explicit BaxandallEQ (juce::UndoManager* undoManager);
    ~BaxandallEQ() override;

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    int getNumChannels() override { return numTrees; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    /** Pot position of a control value: steep taper, kept off the end stops. */
    static float taper (float controlValue) noexcept;

    static constexpr float outputGain = 11.220186f; // +21 dB
    static constexpr double rampSeconds = 0.05;

private:
    static ParameterList createParameters();
    void renderChannelStep (int channel, float* samples, int numSamples) noexcept;

    static constexpr int numTrees = 2;

    // Declared first so that it goes last: its release may delete the shared pool.
    std::unique_ptr<cmn::ChannelRenderer> renderer;
    kvb::FloatParameter* bass = nullptr;
    kvb::FloatParameter* treble = nullptr;
    std::array<kvb::LinearRamp, numTrees> bassRamps;
    std::array<kvb::LinearRamp, numTrees> trebleRamps;
    std::array<BaxandallWDF, numTrees> trees;
};
} // namespace gsc
