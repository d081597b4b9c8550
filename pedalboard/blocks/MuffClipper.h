#pragma once

#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/blocks/MuffInOut.h"
#include "pedalboard/blocks/MuffInverseTable.h"
#include "pedalboard/blocks/MuffStage.h"
#include "plugin_base/params/SmoothedParamSource.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** The fuzz's clipping stage: the same input low-pass and gain, output high-pass and level as
    BigMuffDrive around one transistor stage whose diode term has separate slopes for the
    positive ("clip1") and negative ("clip2") excursions. At -1 a side stops clipping, at 0
    both match the drive's symmetric junction, at +1 the slope doubles. The capacitor
    ("smoothing", 0..940 pF) and both slopes glide over 50 ms.

    prepare sizes the warm-up scratch, settle brings the stage to its bias point on silence;
    process is real-time safe. */
class MuffClipper : public EffectBase
{
public:
    static constexpr const char* typeUid = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";
    static constexpr int category = driveCircuit;

    explicit MuffClipper (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void settle() override;
    double getSettleSeconds() const override { return MuffInOut::settleSeconds; }

    float getInputGain() const noexcept;
    float getCutoffHz() const noexcept;
    float getLevelGain() const noexcept;

    /** Diode slope (1/V) of one side for a clip value -1..1. */
    static float slope (float clip) noexcept;
    /** Trapezoidal conductance 2 C fs for a smoothing value -1..1, C = (p + 1) x 470 pF. */
    static float capacitorConductance (float smoothing, float sampleRate) noexcept;

private:
    static ParameterList createParameters();
    void render (juce::AudioBuffer<float>& buffer) noexcept;
    float outputGain() const noexcept;

    kvb::FloatParameter* sustain = nullptr;
    kvb::FloatParameter* harmonics = nullptr;
    kvb::FloatParameter* level = nullptr;
    kvb::SmoothedParamSource clip1, clip2, smoothing;
    std::atomic<float>* highQ = nullptr;

    MuffInOut io;
    MuffInverseTable inverse;  // first guesses while the controls hold still
    MuffStage stage;
    int maxBlockSize = 0;
    juce::AudioBuffer<float> scratch;
    float fs = 48000.0f;
};

} // namespace gsc
