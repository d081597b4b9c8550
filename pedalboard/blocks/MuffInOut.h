#pragma once

#include "pedalboard/blocks/MuffSection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace gsc
{

/** What the two fuzz blocks put around their transistor stages: an input low-pass whose
    cut-off glides multiplicatively over 20 ms, an input gain, the 16 Hz output high-pass and
    an output level, both gains ramped linearly over 20 ms. Handles one or two channels.
    prepare allocates nothing either; every process call is real-time safe. */
class MuffInOut
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double rampSeconds = 0.02;

    /** Jumps every ramp to the given values, designs the sections and clears their states. */
    void prepare (float sampleRate, float cutoffHz, float inputGain, float outputGain) noexcept;

    /** Input low-pass then input gain, in place. The cut-off is limited to 0.49 x the rate. */
    void processInput (juce::AudioBuffer<float>& buffer, float cutoffHz, float inputGain) noexcept;

    /** Output high-pass then the output gain (which carries the polarity), in place. */
    void processOutput (juce::AudioBuffer<float>& buffer, float outputGain) noexcept;

    /** Calls render on the buffer, in pieces of at most maxBlockSize samples when it is
        longer: the blocks' parameter ramps hold one prepared block of values. */
    template <typename Render>
    static void renderInPieces (juce::AudioBuffer<float>& buffer, int maxBlockSize, Render&& render) noexcept
    {
        const int n = buffer.getNumSamples();
        if (n <= maxBlockSize || maxBlockSize <= 0)
        {
            render (buffer);
            return;
        }
        for (int start = 0; start < n; start += maxBlockSize)
        {
            // Refers to the host's channels; up to 32 channel pointers live inside the object.
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (maxBlockSize, n - start));
            render (part);
        }
    }

    /** How long the fuzz circuits take from rest to their bias point and quiet filters,
        whatever the rate: their settling is counted in time, not samples. */
    static constexpr double settleSeconds = 0.3; // s

    /** Renders silence through render, one scratch buffer at a time, until at least
        numSamples have passed: settles the bias point and the filters. A scratch buffer
        without samples (no block size yet) leaves the stages at rest. */
    template <typename Render>
    static void settle (juce::AudioBuffer<float>& scratch, int numSamples, Render&& render) noexcept
    {
        const int step = scratch.getNumSamples();
        if (step <= 0)
            return;
        for (int done = 0; done < numSamples; done += step)
        {
            scratch.clear();
            render (scratch);
        }
    }

    float getCurrentCutoff() const noexcept { return cutoff.getCurrentValue(); }
    bool isCutoffGliding() const noexcept { return cutoff.isSmoothing(); }

private:
    float limitCutoff (float hz) const noexcept;

    float fs = 48000.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff { 3000.0f };
    std::array<MuffSection, maxChannels> lowPass;
    std::array<MuffSection, maxChannels> outputHighPass;
    juce::dsp::Gain<float> inputGainRamp, outputGainRamp;
};

} // namespace gsc
