/*
 * A noise gate block. The channels are averaged into a mono side chain, GateCore turns it into a
 * gain curve, each channel is multiplied by that curve, and a linearly ramped make-up gain
 * follows. prepare sizes the side chain and the core to the block size and allocates. process
 * splits longer buffers into chunks of that size, and processChunk reads the parameters once per
 * chunk.
 */
#include "pedalboard/blocks/Gate.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/GainDBParameter.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/params/TimeMsParameter.h"

#include <cmath>

namespace gsc
{
namespace
{
float dbToGain (float db) noexcept
{
    // Example: the default -35 dB gives 10^(-1.75), about 0.0178. Anything at or below -100 dB
    // maps to exactly zero.
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

EffectBase::ParameterList Gate::createParameters()
{
    using PU = kvb::ParamUtils;
    auto list = createOnOffParameterList();
    PU::addGainDBParameter (list, { "thresh", 0 }, {}, -60.0f, 0.0f, -35.0f, -1000.0f);

    // Each time range puts its tenth (10 ms, 100 ms) at mid-travel.
    auto timeRange = [] (float lo, float hi, float mid)
    { return juce::NormalisableRange<float> (lo, hi, 0.0f, PU::skewForCentre (lo, hi, mid)); };
    // Attack runs from 1 to 100 ms with a default of 10 ms. Hold and release run from 10 to 1000
    // ms, with defaults of 200 ms and 400 ms.
    PU::addTimeMsParameter (list, { "attack", 0 }, {}, timeRange (1.0f, 100.0f, 10.0f), 10.0f);
    PU::addTimeMsParameter (list, { "hold", 0 }, {}, timeRange (10.0f, 1000.0f, 100.0f), 200.0f);
    PU::addTimeMsParameter (list, { "release", 0 }, {}, timeRange (10.0f, 1000.0f, 100.0f), 400.0f);
    PU::addGainDBParameter (list, { "makeup", 0 }, {}, -12.0f, 12.0f, 0.0f, -1000.0f);
    return list;
}

Gate::Gate (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    threshold = findFloatParameter ("thresh");
    attack = findFloatParameter ("attack");
    hold = findFloatParameter ("hold");
    release = findFloatParameter ("release");
    makeup = findFloatParameter ("makeup");
}

void Gate::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    // The capacity must be at least one sample: process advances by it, and a zero step would
    // never end its loop.
    const int size = juce::jmax (1, maxBlock);
    sideChain.setSize (1, size, false, false, true);
    sideChain.clear();
    core.prepare (sampleRate, size);
    // Example: 0.02 s at 48 kHz gives 960 ramp steps.
    makeupRamp.setRampLength ((int) std::floor (makeupRampSeconds * sampleRate));
    makeupRamp.reset();
}

void Gate::process (juce::AudioBuffer<float>& buffer)
{
    // The side chain holds the prepared block size; a longer buffer is gated in
    // pieces rather than written past it.
    const int capacity = sideChain.getNumSamples();
    // Example: a capacity of 512 and a buffer of 1200 samples give chunks of 512, 512 and 176.
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, buffer.getNumSamples() - start));
}

void Gate::processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int channels = buffer.getNumChannels();
    if (channels == 0 || n <= 0)
        return;

    // Mono side chain: the plain mean of the channels, before any rectification.
    auto* sc = sideChain.getWritePointer (0);
    juce::FloatVectorOperations::copy (sc, buffer.getReadPointer (0, start), n);
    if (channels > 1)
    {
        for (int ch = 1; ch < channels; ++ch)
            juce::FloatVectorOperations::add (sc, buffer.getReadPointer (ch, start), n);
        // Because the mean is taken before rectification, a stereo pair with opposite polarity
        // cancels to zero and keeps the gate shut.
        juce::FloatVectorOperations::multiply (sc, 1.0f / (float) channels, n);
    }

    // All four detector settings are fixed for the whole chunk, which matches GateCore's per-call
    // settings.
    const float a = attack->getModulatedValue();
    core.setTimes (a, release->getModulatedValue());
    core.setThreshold (dbToGain (threshold->getModulatedValue()));
    core.setHoldTime (hold->getModulatedValue());
    core.process (sc, n);

    // The curve holds n valid samples from this chunk's core.process call.
    const auto* gain = core.getGain();
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), gain, n);

    makeupRamp.setTarget (dbToGain (makeup->getModulatedValue()));
    if (! makeupRamp.isRamping())
    {
        // The ramp is at rest, so one constant gain is applied over the chunk's range on every
        // channel.
        buffer.applyGain (start, n, makeupRamp.getCurrent());
        return;
    }

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = start; i < start + n; ++i)
    {
        // One ramp value per sample, shared by all channels, so the channels stay level-matched
        // while it moves.
        const float g = makeupRamp.advance();
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= g;
    }
}

} // namespace gsc
