#pragma once

#include "pedalboard/graph/EffectBase.h"

namespace kvb
{
class BoolParameter;
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** Level and polarity stage: gain over ±18 dB, or over -60..+30 dB with extend
    on (-60 dB silences), optionally inverted. Changes ramp linearly over 10 ms;
    a new block starts from silence and fades in. */
class CleanGain : public EffectBase
{
public:
    static constexpr const char* typeUid = "2014CA72-561A-4B6C-8063-1AE49A46906F";
    static constexpr int category = utility;

    explicit CleanGain (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The linear factor the parameters ask for now (sign included). */
    float getTargetFactor() const noexcept;

    /** Text of gain_extended: "-inf dB" at the floor, else two decimals and " dB". */
    static juce::String extendedGainText (float db);

private:
    static ParameterList createParameters();

    kvb::FloatParameter* gain = nullptr;
    kvb::FloatParameter* gainExtended = nullptr;
    kvb::BoolParameter* invert = nullptr;
    kvb::BoolParameter* extend = nullptr;

    // Ramped factor: current, target, steps left, step, ramp length.
    float current = 0.0f;
    float target = 0.0f;
    int stepsLeft = 0;
    float step = 0.0f;
    int rampLength = 0;

    double sampleRate = 0.0;
    static constexpr double rampSeconds = 0.01;
};

} // namespace gsc
