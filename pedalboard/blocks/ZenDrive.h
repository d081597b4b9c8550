#pragma once

#include "framework/audio/ChannelRenderer.h"
#include "framework/audio/IChannelRenderer.h"
#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/blocks/DCBlocker.h"
#include "pedalboard/blocks/ZenDriveWDF.h"

#include <array>
#include <memory>

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{
/** Op-amp overdrive with diode clipping in the feedback loop, as a circuit model:
    input halved, one tree per channel, DC removed, -10 dB out. A stereo buffer
    renders its two channels in parallel on the channel renderer's pool. */
class ZenDrive : public EffectBase, public cmn::IChannelRenderer
{
public:
    static constexpr const char* typeUid = "DE2EDDF3-09E2-4116-8F81-60263E4A0451";
    static constexpr int category = driveCircuit;

    explicit ZenDrive (juce::UndoManager* undoManager);
    ~ZenDrive() override;

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }

    /** Prepares the trees and the DC blocker and sizes the warm-up buffer. */
    void prepare (double sampleRate, int maxBlockSize) override;
    /** Settles the trees and the DC blocker on silence. */
    void settle() override;
    double getSettleSeconds() const override { return settleSeconds; }
    void process (juce::AudioBuffer<float>& buffer) override;

    int getNumChannels() override { return numTrees; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    /** Gain taper value of the gain control: the gain resistor over its maximum. */
    static float gainTaper (float gain) noexcept;

    static constexpr float inputGain = 0.5f;
    static constexpr float outputGain = 0.31622776f; // -10 dB
    static constexpr double settleSeconds = 0.45; // s

private:
    static ParameterList createParameters();
    void renderChannelStep (int channel, float* samples, int numSamples) noexcept;

    static constexpr int numTrees = 2;

    // Declared first so that it goes last: its release may delete the shared pool.
    std::unique_ptr<cmn::ChannelRenderer> renderer;
    kvb::FloatParameter* voice = nullptr;
    kvb::FloatParameter* gain = nullptr;
    std::array<ZenDriveWDF, numTrees> trees;
    DCBlocker dcBlocker;
    juce::AudioBuffer<float> scratch;
    double preparedRate = 48000.0;
};
} // namespace gsc
