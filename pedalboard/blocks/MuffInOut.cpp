/*
 * The shared input and output chain of the fuzz blocks, for at most two channels. prepare jumps
 * the cutoff and both gains to their values, designs the filter sections and clears their states.
 * processInput clamps the target cutoff and redesigns once per block when it is steady, or once
 * per sample while it glides, then applies the input gain. processOutput runs the fixed high-pass
 * and then the output gain.
 */
#include "pedalboard/blocks/MuffInOut.h"

#include <algorithm>

namespace gsc
{

float MuffInOut::limitCutoff (float hz) const noexcept
{
    // The 1 Hz floor keeps the value positive, which the multiplicative smoother needs, and the
    // upper limit comes from MuffSection for this rate.
    return std::clamp (hz, 1.0f, MuffSection::maxLowPassCutoff (fs));
}

void MuffInOut::prepare (float sampleRate, float cutoffHz, float inputGain, float outputGain) noexcept
{
    fs = sampleRate;
    // reset sets the glide length to 20 ms at the prepared rate.
    cutoff.reset ((double) fs, rampSeconds);
    cutoff.setCurrentAndTargetValue (limitCutoff (cutoffHz));
    for (auto& s : lowPass)
    {
        s.designLowPass (cutoff.getCurrentValue(), fs);
        s.reset();
    }
    for (auto& s : outputHighPass)
    {
        s.designOutputHighPass (fs);
        s.reset();
    }

    for (auto* g : { &inputGainRamp, &outputGainRamp })
        g->setRampDurationSeconds (rampSeconds);
    inputGainRamp.setGainLinear (inputGain);
    outputGainRamp.setGainLinear (outputGain);
    // A single-channel spec is enough: the gain processor keeps no per-channel state.
    const juce::dsp::ProcessSpec spec { (double) fs, 1, 1 };
    inputGainRamp.prepare (spec);
    outputGainRamp.prepare (spec);
}

void MuffInOut::processInput (juce::AudioBuffer<float>& buffer, float cutoffHz, float inputGain) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    const int n = buffer.getNumSamples();

    cutoff.setTargetValue (limitCutoff (cutoffHz));
    if (! cutoff.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Redesigning at the current value also picks up the exact end value once a glide has
            // finished.
            lowPass[(size_t) ch].designLowPass (cutoff.getCurrentValue(), fs);
            lowPass[(size_t) ch].processBlock (buffer.getWritePointer (ch), n);
        }
    }
    else
    {
        float* data[maxChannels] {};
        for (int ch = 0; ch < numChannels; ++ch)
            data[ch] = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const float fc = cutoff.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& s = lowPass[(size_t) ch];
                // While gliding, each channel's section is redesigned for every sample before that
                // sample is filtered.
                s.designLowPass (fc, fs);
                data[ch][i] = s.processSample (data[ch][i]);
            }
        }
    }

    inputGainRamp.setGainLinear (inputGain);
    // The gain block spans every channel of the buffer, including any beyond the two that are
    // filtered.
    juce::dsp::AudioBlock<float> block (buffer);
    inputGainRamp.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void MuffInOut::processOutput (juce::AudioBuffer<float>& buffer, float outputGain) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        outputHighPass[(size_t) ch].processBlock (buffer.getWritePointer (ch), buffer.getNumSamples());

    outputGainRamp.setGainLinear (outputGain);
    juce::dsp::AudioBlock<float> block (buffer);
    outputGainRamp.process (juce::dsp::ProcessContextReplacing<float> (block));
}

} // namespace gsc
