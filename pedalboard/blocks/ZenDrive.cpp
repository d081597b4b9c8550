/*
 * Runs a per-channel overdrive tree over each channel's samples, then removes DC and scales the
 * output. process halves the input and either gives a stereo buffer to the channel renderer, which
 * comes back through renderChannel, or loops over the channels itself. Channels beyond the two
 * trees are not sent through any tree, while the DC blocker and the output gain cover the whole
 * buffer. prepare must come first: it sets each tree's rate and control targets and sizes the
 * scratch buffer that settle runs silence through.
 */
#include "pedalboard/blocks/ZenDrive.h"

#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <cmath>

namespace gsc
{
EffectBase::ParameterList ZenDrive::createParameters()
{
    auto list = createOnOffParameterList();
    kvb::ParamUtils::addPercentParameter (list, { "voice", 0 }, {}, 0.5f, false);
    kvb::ParamUtils::addPercentParameter (list, { "gain", 0 }, {}, 0.5f, false);
    return list;
}

ZenDrive::ZenDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    voice = findFloatParameter ("voice");
    gain = findFloatParameter ("gain");
    renderer = std::make_unique<cmn::ChannelRenderer> (*this);
}

ZenDrive::~ZenDrive() = default;

// Audio-style taper: gain 0.5 gives (3.162 - 1) / 9 = 0.240 and gain 1 gives 1. Gain 0 would give
// 0 and is held at 0.001.
float ZenDrive::gainTaper (float gainValue) noexcept
{
    return std::max (0.001f, (std::pow (10.0f, gainValue) - 1.0f) / 9.0f);
}

// A non-positive rate returns at once, keeping the earlier preparation. The scratch buffer falls
// back to 512 samples when no block size is given.
void ZenDrive::prepare (double sampleRate, int maxBlockSize)
{
    if (sampleRate <= 0.0)
        return;
    for (auto& tree : trees)
    {
        tree.prepare (sampleRate);
        tree.setTargets (gainTaper (gain->getModulatedValue()), 1.0f - voice->getModulatedValue());
    }
    dcBlocker.prepare (sampleRate, maxBlockSize);
    preparedRate = sampleRate;
    scratch.setSize (numTrees, maxBlockSize > 0 ? maxBlockSize : 512, false, false, true);
}

// Relies on prepare having sized scratch. At 48 kHz with 512-sample blocks, total is 21600, and
// the loop runs 43 blocks, rounding up to whole blocks.
void ZenDrive::settle()
{
    // The control ramps and the DC blocker settle before the first real block.
    const int step = scratch.getNumSamples();
    const int total = (int) std::ceil (settleSeconds * preparedRate);
    for (int done = 0; done < total; done += step)
    {
        scratch.clear();
        process (scratch);
    }
}

// The controls are read again on each call, so each channel job sets its own tree's targets from
// the current parameter values.
void ZenDrive::renderChannelStep (int channel, float* samples, int numSamples) noexcept
{
    auto& tree = trees[(size_t) channel];
    tree.setTargets (gainTaper (gain->getModulatedValue()), 1.0f - voice->getModulatedValue());
    tree.processBlock (samples, numSamples);
}

// Copies the input into the output when they differ and then processes the output in place;
// unknown channels are ignored.
void ZenDrive::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    if (channel < 0 || channel >= numTrees)
        return;
    if (input != output)
        std::copy (input, input + numSamples, output);
    renderChannelStep (channel, output, numSamples);
}

void ZenDrive::process (juce::AudioBuffer<float>& buffer)
{
    buffer.applyGain (inputGain);
    const int numChannels = std::min (buffer.getNumChannels(), numTrees);
    if (numChannels > 1 && renderer != nullptr)
        renderer->render (buffer);
    else
        for (int c = 0; c < numChannels; ++c)
            renderChannelStep (c, buffer.getWritePointer (c), buffer.getNumSamples());
    dcBlocker.process (buffer);
    buffer.applyGain (outputGain);
}
} // namespace gsc
