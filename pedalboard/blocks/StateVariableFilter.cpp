/*
 * Filters one or two channels through a trapezoidal state-variable core and mixes its low, band
 * and high outputs with weights taken from a morph value between 0 and 1. process splits buffers
 * longer than the prepared block size, and filterBlock reads the parameters once for each piece.
 * While the cutoff ramp or the morph smoother is moving, it recomputes the coefficients and
 * weights for every sample on the calling thread. Otherwise it fixes them once and gives a stereo
 * buffer to the channel renderer, which reaches the filter through renderChannel. The coefficients
 * and weights are shared by both channels, ic1 and ic2 hold one pair of states per channel, and
 * prepare must run before any processing.
 */
#include "pedalboard/blocks/StateVariableFilter.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/FreqHzParameter.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/params/PercentParameter.h"

#include <cmath>

namespace gsc
{
namespace
{
constexpr float halfPi = 1.5707964f;
constexpr float sqrt2 = 1.4142135f;

// Above half the sample rate tan() turns negative and the filter unstable; the
// 20 kHz maximum gets there at 32 and 44.1 kHz without oversampling.
constexpr float maxCutoffRatio = 0.49f;

// Kept until the state holds stored data of a later version than this.
const kvb::Version lastVersionWithoutMultiMode { 1, 0, 1 };
} // namespace

// The cutoff runs from 20 Hz to 20 kHz with a default of 2000 Hz, and Q runs from 0.2 to 5, skewed
// so that 0.7071 sits mid-travel. Mode index 0 maps to low-pass in currentMorphTarget, and multi
// mode starts switched on with its morph at 0.
EffectBase::ParameterList StateVariableFilter::createParameters()
{
    using PU = kvb::ParamUtils;
    auto list = createOnOffParameterList();
    PU::addFreqHzParameter (list, { "freq", 0 }, {}, 20.0f, 20000.0f, 2000.0f, 8000.0f);

    list.push_back (std::make_unique<kvb::FloatParameter> (
        juce::ParameterID { "q_value", 0 }, juce::String(),
        juce::NormalisableRange<float> (0.2f, 5.0f, 0.0f, PU::skewForCentre (0.2f, 5.0f, 0.7071f)),
        0.7071f, &kvb::FloatParameter::plainTextFromValue, &kvb::FloatParameter::plainValueFromText));

    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 0 }, juce::String(),
                                                                  juce::StringArray { " ", " ", " " }, 0));
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "multi_mode", 0 }, juce::String(), true));
    PU::addPercentParameter (list, { "multi_mode_type", 0 }, {}, 0.0f, false);
    return list;
}

// The ramp starts at 1 only until prepare resets it to the real frequency. The coefficients
// computed here use the default cutoff and rate.
StateVariableFilter::StateVariableFilter (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    renderer = std::make_unique<cmn::ChannelRenderer> (*this);

    auto& tree = getParameterTree();
    frequency = findFloatParameter ("freq");
    qValue = findFloatParameter ("q_value");
    multiModeType = findFloatParameter ("multi_mode_type");
    mode = tree.getRawParameterValue ("mode");
    multiMode = tree.getRawParameterValue ("multi_mode");
    jassert (mode != nullptr && multiMode != nullptr);

    cutoffRamp.reset (1.0f);
    updateCoefficients();
}

StateVariableFilter::~StateVariableFilter() = default;

// Sine crossfade across the three outputs. At m = 0 the weights are low 1, band 0, high 0. At m =
// 0.25 they are low sin(pi/4) = 0.707, band sqrt2 x 0.707 = 1, high 0. At m = 0.5 only band is
// non-zero, at sqrt2. At m = 1 only high is 1.
StateVariableFilter::Weights StateVariableFilter::morphWeights (float m) noexcept
{
    Weights w;
    w.low = std::sin ((1.0f - 2.0f * juce::jmin (m, 0.5f)) * halfPi);
    w.band = sqrt2 * std::sin ((1.0f - std::abs (2.0f * m - 1.0f)) * halfPi);
    w.high = std::sin ((2.0f * juce::jmax (m, 0.5f) - 1.0f) * halfPi);
    return w;
}

float StateVariableFilter::clampCutoff (float hz) const noexcept
{
    return juce::jmin (hz, maxCutoffRatio * (float) sampleRate);
}

void StateVariableFilter::updateCoefficients() noexcept
{
    // g = tan(pi fc / fs), so 1000 Hz at 48 kHz gives tan(0.0654) = 0.0656. At 32 kHz a 20 kHz
    // setting is held to 15680 Hz, which keeps g finite and positive.
    g = std::tan (clampCutoff (cutoff) * 3.1415927f / (float) sampleRate);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    a4 = a1 * (g + k);
}

float StateVariableFilter::currentMorphTarget() const noexcept
{
    // The bool parameter's raw value is exactly 0 or 1, so this equality test is a plain on/off
    // check.
    if (multiMode->load (std::memory_order_relaxed) == 1.0f)
        return multiModeType->getModulatedValue();

    switch ((int) mode->load (std::memory_order_relaxed))
    {
        case 1: return 1.0f;  // high-pass
        case 2: return 0.5f;  // band-pass
        default: return 0.0f; // low-pass
    }
}

// Clears both channels' states and rebuilds the coefficients for the new rate. The cutoff ramp
// then snaps to the current frequency, with 0.01 s giving 480 samples at 48 kHz.
void StateVariableFilter::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    ic1.fill (0.0f);
    ic2.fill (0.0f);
    updateCoefficients();

    cutoffRamp.setRampLength ((int) std::floor (cutoffRampSeconds * newSampleRate));
    cutoffRamp.reset (frequency->getModulatedValue());

    // No source is bound: prepare keeps the last morph value, 0 for a new filter.
    maxBlockSize = juce::jmax (1, maxBlock);
    morph.setRampSeconds (morphRampSeconds);
    morph.prepare (newSampleRate, maxBlockSize);
}

// One trapezoidal step: u is the input minus the low-pass state, and each state moves to twice its
// new output minus its old value. The result is the weighted sum of the three outputs.
inline float StateVariableFilter::filterSample (int c, float x) noexcept
{
    auto& s1 = ic1[(size_t) c];
    auto& s2 = ic2[(size_t) c];
    const float u = x - s2;
    const float band = a1 * s1 + a2 * u;
    const float low = a3 * u + a2 * s1 + s2;
    const float high = a1 * u - a4 * s1;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return weights.high * high + weights.band * band + weights.low * low;
}

void StateVariableFilter::clearIfNonFinite (int c) noexcept
{
    // A non-finite input would otherwise stay in the state for good.
    if (! std::isfinite (ic1[(size_t) c]) || ! std::isfinite (ic2[(size_t) c]))
        ic1[(size_t) c] = ic2[(size_t) c] = 0.0f;
}

// Channels outside the two stored state pairs are left unwritten. The finite check runs once after
// the block, not per sample.
void StateVariableFilter::filterChannel (int c, const float* in, float* out, int n) noexcept
{
    if (c < 0 || c >= (int) ic1.size())
        return;

    for (int i = 0; i < n; ++i)
        out[i] = filterSample (c, in[i]);
    clearIfNonFinite (c);
}

void StateVariableFilter::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    filterChannel (channel, input, output, numSamples);
}

// The parts refer to the buffer's own channel data at an offset, so filtering happens in place.
// For example, 1200 samples with a 512 block are filtered as 512, 512 and 176.
void StateVariableFilter::process (juce::AudioBuffer<float>& buffer)
{
    // The morph values hold the prepared block size; a longer buffer is filtered
    // in pieces rather than read past them.
    const int total = buffer.getNumSamples();
    if (total <= maxBlockSize)
    {
        filterBlock (buffer);
        return;
    }

    for (int start = 0; start < total; start += maxBlockSize)
    {
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                       start, juce::jmin (maxBlockSize, total - start));
        filterBlock (part);
    }
}

void StateVariableFilter::filterBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    cutoffRamp.setTarget (frequency->getModulatedValue());
    // k = 1/Q, so Q from 0.2 to 5 gives a damping between 5 and 0.2.
    k = 1.0f / qValue->getModulatedValue();
    updateCoefficients();
    // Fills n smoothed morph values, which must not exceed the block size prepared for the
    // smoother.
    morph.processBlock (currentMorphTarget(), n);

    if (cutoffRamp.isRamping() || morph.isSmoothing())
    {
        // Gliding: coefficients and weights follow sample by sample, on this thread.
        if (channels < 1 || channels > 2)
            return;

        const float* morphValues = morph.getBlock();
        auto* const* data = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            cutoff = cutoffRamp.advance();
            updateCoefficients();
            // When only the cutoff glides, the morph is steady and its current value serves for
            // every sample.
            weights = morphWeights (morph.isSmoothing() ? morphValues[i] : morph.getCurrentValue());
            for (int c = 0; c < channels; ++c)
                data[c][i] = filterSample (c, data[c][i]);
        }
        for (int c = 0; c < channels; ++c)
            clearIfNonFinite (c);
        return;
    }

    // Steady case: the ramp has reached its target, so both channels can share one fixed set of
    // coefficients and weights.
    cutoff = cutoffRamp.getCurrent();
    updateCoefficients();
    weights = morphWeights (morph.getCurrentValue());

    if (channels > 1 && renderer != nullptr)
    {
        renderer->render (buffer);
        return;
    }

    for (int c = 0; c < channels; ++c)
        filterChannel (c, buffer.getReadPointer (c), buffer.getWritePointer (c), n);
}

// multi_mode defaults to on, so states from 1.0.1 and earlier switch it off to keep playing their
// stored fixed mode.
void StateVariableFilter::readState (const juce::XmlElement* element, const kvb::Version& stateVersion, bool readPositions)
{
    EffectBase::readState (element, stateVersion, readPositions);

    if (stateVersion <= lastVersionWithoutMultiMode)
        if (auto* p = getParameterTree().getParameter ("multi_mode"))
            p->setValueNotifyingHost (0.0f);
}

} // namespace gsc
