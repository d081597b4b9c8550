/*
 * Maps the bass and treble controls through a steep, inverted taper to pot positions, glides each
 * channel's positions over 50 ms with linear ramps, and runs one circuit tree per channel at those
 * positions before a fixed +21 dB. A buffer with more than one channel goes to the channel
 * renderer, which is built over this object as its per-channel interface. A single channel is
 * rendered on the calling thread.
 */
#include "pedalboard/blocks/BaxandallEQ.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <cmath>

namespace gsc
{
EffectBase::ParameterList BaxandallEQ::createParameters()
{
    auto list = createOnOffParameterList();
    kvb::ParamUtils::addPercentParameter (list, { "bass", 0 }, {}, 0.5f, false);
    kvb::ParamUtils::addPercentParameter (list, { "treble", 0 }, {}, 0.5f, false);
    return list;
}

BaxandallEQ::BaxandallEQ (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    bass = findFloatParameter ("bass");
    treble = findFloatParameter ("treble");
    renderer = std::make_unique<cmn::ChannelRenderer> (*this);
}

BaxandallEQ::~BaxandallEQ() = default;

float BaxandallEQ::taper (float controlValue) noexcept
{
    // A higher control gives a lower position. For example, 0.5 gives 1 − 0.5^3.333 ≈ 1 − 0.099 =
    // 0.90, control 0 is clamped from 1 to 0.99, and control 1 is clamped from 0 to 0.01.
    return juce::jlimit (0.01f, 0.99f, 1.0f - std::pow (juce::jlimit (0.0f, 1.0f, controlValue), 3.333f));
}

void BaxandallEQ::prepare (double sampleRate, int)
{
    // A non-positive rate leaves the trees and ramps as they were.
    if (sampleRate <= 0.0)
        return;
    const auto bassPosition = taper (bass->getModulatedValue());
    const auto treblePosition = taper (treble->getModulatedValue());
    for (int c = 0; c < numTrees; ++c)
    {
        trees[(size_t) c].prepare (sampleRate);
        // At 48 kHz the glide is floor(0.05 × 48000) = 2400 samples.
        bassRamps[(size_t) c].setRampLength ((int) std::floor (rampSeconds * sampleRate));
        trebleRamps[(size_t) c].setRampLength ((int) std::floor (rampSeconds * sampleRate));
        // Resetting to the present taper means the first block after prepare does not glide from
        // an old position.
        bassRamps[(size_t) c].reset (bassPosition);
        trebleRamps[(size_t) c].reset (treblePosition);
    }
}

void BaxandallEQ::renderChannelStep (int channel, float* samples, int numSamples) noexcept
{
    auto& tree = trees[(size_t) channel];
    auto& bassRamp = bassRamps[(size_t) channel];
    auto& trebleRamp = trebleRamps[(size_t) channel];
    bassRamp.setTarget (taper (bass->getModulatedValue()));
    trebleRamp.setTarget (taper (treble->getModulatedValue()));

    // With both ramps at rest, the positions are set once and the whole block runs through the
    // tree's block path.
    if (! bassRamp.isRamping() && ! trebleRamp.isRamping())
    {
        tree.setPotPositions (bassRamp.getCurrent(), trebleRamp.getCurrent());
        tree.processBlock (samples, numSamples);
        return;
    }
    // While either control glides, the positions are set, and the network recomputed, on every
    // sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto b = bassRamp.advance();
        const auto t = trebleRamp.advance();
        tree.setPotPositions (b, t);
        samples[i] = tree.processSample (samples[i]);
    }
}

void BaxandallEQ::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    // An index outside the two trees leaves the output unwritten.
    if (channel < 0 || channel >= numTrees)
        return;
    // The step works in place, so distinct buffers are copied first.
    if (input != output)
        std::copy (input, input + numSamples, output);
    renderChannelStep (channel, output, numSamples);
}

void BaxandallEQ::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min (buffer.getNumChannels(), numTrees);
    // Only a buffer with more than one channel and an existing renderer goes through the renderer;
    // otherwise the channels are rendered here in turn.
    if (numChannels > 1 && renderer != nullptr)
        renderer->render (buffer);
    else
        for (int c = 0; c < numChannels; ++c)
            renderChannelStep (c, buffer.getWritePointer (c), buffer.getNumSamples());
    buffer.applyGain (outputGain);
}
} // namespace gsc
