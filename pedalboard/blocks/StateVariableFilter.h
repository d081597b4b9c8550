#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "framework/audio/ChannelRenderer.h"
#include "pedalboard/graph/EffectBase.h"
#include "plugin_base/dsp/LinearRamp.h"
#include "plugin_base/params/SmoothedParamSource.h"

namespace kvb
{
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** Resonant second-order filter (trapezoidal state-variable form) whose low, band and
    high outputs are blended by a morph value: one of three fixed responses (`mode`) or,
    in multi mode, a continuous morph. While neither cutoff nor morph glides, a stereo
    buffer is filtered as two parallel channel jobs on the channel renderer. Handles at
    most two channels. */
class StateVariableFilter : public EffectBase,
                            public cmn::IChannelRenderer
{
public:
    static constexpr const char* typeUid = "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE";
    static constexpr int category = toneCircuit;

    explicit StateVariableFilter (juce::UndoManager* undoManager);
    ~StateVariableFilter() override;

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** States of 1.0.1 and older predate multi mode: they come back in `mode`. */
    void readState (const juce::XmlElement* element, const kvb::Version& stateVersion, bool readPositions) override;

    int getNumChannels() override { return 2; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    struct Weights
    {
        float low = 1.0f, band = 0.0f, high = 0.0f;
    };

    /** Output weights for a morph value: 0 low-pass, 0.5 band-pass x sqrt 2, 1 high-pass. */
    static Weights morphWeights (float morph) noexcept;

    /** The cutoff the filter runs at: the given one, kept below 0.49 x the sample rate. */
    float clampCutoff (float hz) const noexcept;

private:
    static ParameterList createParameters();
    void filterBlock (juce::AudioBuffer<float>& buffer) noexcept;
    float currentMorphTarget() const noexcept;
    void updateCoefficients() noexcept;
    float filterSample (int channel, float x) noexcept;
    void filterChannel (int channel, const float* in, float* out, int n) noexcept;
    void clearIfNonFinite (int channel) noexcept;

    std::unique_ptr<cmn::ChannelRenderer> renderer;

    kvb::FloatParameter* frequency = nullptr;
    kvb::FloatParameter* qValue = nullptr;
    kvb::FloatParameter* multiModeType = nullptr;
    std::atomic<float>* mode = nullptr;
    std::atomic<float>* multiMode = nullptr;

    kvb::LinearRamp cutoffRamp;
    kvb::SmoothedParamSource morph;

    // Filter core; the channel jobs read the coefficients and weights that the audio
    // thread fixed before handing them out, and each touches only its own states.
    std::array<float, 2> ic1 {}, ic2 {};
    float cutoff = 1000.0f; // Hz
    float k = 1.4142135f;   // 1 / Q
    float g = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f;
    Weights weights;
    double sampleRate = 44100.0;
    int maxBlockSize = 1;

    static constexpr double cutoffRampSeconds = 0.01;
    static constexpr double morphRampSeconds = 0.025;
};

} // namespace gsc
