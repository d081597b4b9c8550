#pragma once

#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/blocks/MuffInOut.h"
#include "pedalboard/blocks/MuffInverseTable.h"
#include "pedalboard/blocks/MuffStage.h"
#include "plugin_base/dsp/SettlingMute.h"
#include "plugin_base/params/SmoothedParamSource.h"

#include <array>

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** The fuzz: an input low-pass ("harmonics") and gain ("sustain"), one to four cascaded
    transistor stages with a symmetric diode term, the 16 Hz output high-pass and the output
    level, whose sign undoes the inversion of an odd number of stages. The stages' capacitor
    ("smoothing") glides over 50 ms; cut-off and gains over 20 ms.

    prepare sizes the warm-up scratch, settle brings the circuit to its bias point on silence;
    process is real-time safe: after a change of the stage count the block is muted while the
    new stages settle, then fades back in. */
class BigMuffDrive : public EffectBase
{
public:
    static constexpr const char* typeUid = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
    static constexpr int category = driveCircuit;
    static constexpr int maxStages = 4;

    explicit BigMuffDrive (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void settle() override;
    double getSettleSeconds() const override { return MuffInOut::settleSeconds; }

    /** Stages the n_stages parameter asks for, 1..4. */
    int getRequestedStageCount() const noexcept;
    int getActiveStageCount() const noexcept { return activeStages; }

    float getInputGain() const noexcept;
    float getCutoffHz() const noexcept;
    /** Linear output level from the level control, 0 at its floor (-60 dB). */
    float getLevelGain() const noexcept;
    /** Trapezoidal conductance 2 C fs of the stage capacitor for a smoothing value -1..1. */
    static float capacitorConductance (float smoothing, float sampleRate) noexcept;

private:
    static ParameterList createParameters();
    void render (juce::AudioBuffer<float>& buffer) noexcept;
    float outputGain() const noexcept;

    kvb::FloatParameter* sustain = nullptr;
    kvb::FloatParameter* harmonics = nullptr;
    kvb::FloatParameter* level = nullptr;
    kvb::SmoothedParamSource smoothing;
    std::atomic<float>* nStages = nullptr;
    std::atomic<float>* highQ = nullptr;

    MuffInOut io;
    MuffInverseTable inverse;  // first guesses while the controls hold still
    std::array<MuffStage, maxStages> stages;
    int activeStages = 2;
    int maxBlockSize = 0;
    juce::AudioBuffer<float> scratch;
    kvb::SettlingMute stageSwitchMute;
    float fs = 48000.0f;
};

} // namespace gsc
