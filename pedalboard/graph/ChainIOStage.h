#pragma once

#include "pedalboard/graph/OversamplingBank.h"
#include "plugin_base/ui/DeferredAction.h"
#include "plugin_base/dsp/DelayLine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>

namespace kvb
{
class BoolParameter;
class FloatParameter;
} // namespace kvb

namespace gsc
{

/** The fixed stage around the effect graph: turns the host's channels into the
    graph's input (input mode, input gain, dry copy, upsampling) and the graph's
    output back into host audio (downsampling, latency-aligned dry/wet mix, output
    gain).

    prepareToPlay runs while no block is processed and allocates everything;
    processInput / processOutput / reset run on the audio thread and allocate
    nothing as long as blocks stay within the prepared size (the chain splits
    larger ones). The latency callback always runs on the message thread, except
    during prepareToPlay, where it runs on the preparing thread.
*/
class ChainIOStage
{
public:
    using LatencyCallback = std::function<void (int)>;
    using InputCallback = std::function<void (juce::AudioBuffer<float>&)>;

    /** Input modes of the `in_mode` choice. */
    enum InputMode : int
    {
        stereo = 0,
        left = 1,
        right = 2,
        mono = 3
    };

    /** Mixes the latency-aligned dry signal into the wet one. */
    class DryWetMixer
    {
    public:
        void prepare (double sampleRate, int blockSize);
        /** Copies the first n samples of the source's two channels as the dry signal. */
        void setDry (const juce::AudioBuffer<float>& source);
        void setTarget (float proportion) noexcept { target = proportion; }
        void jumpToTarget() noexcept { current = target; }
        float getCurrent() const noexcept { return current; }

        /** Delays the dry signal by latency samples and adds it to the first
            numWetChannels channels of wet, ramping the proportion from its current to its
            target value over the block. */
        void mixWet (juce::AudioBuffer<float>& wet, int latency, int numWetChannels = 2) noexcept;

    private:
        float target = 1.0f;
        float current = 1.0f;
        juce::AudioBuffer<float> dry;
        kvb::DelayLine<float> delay;
    };

    ChainIOStage (juce::AudioProcessorValueTreeState& parameters, LatencyCallback latencyCallback);
    ~ChainIOStage();

    void prepareToPlay (double sampleRate, int blockSize);

    /** Audio thread. Selects the oversampler (switched becomes true on a change),
        applies input mode and input gain, calls the callback with the result, keeps
        the dry copy and upsamples. Returns the graph's input: both channels in
        stereo mode, the first one otherwise. */
    juce::dsp::AudioBlock<float> processInput (const juce::AudioBuffer<float>& host, bool& switched,
                                               const InputCallback& callback);

    /** Fills the two-channel main buffer from the host per the input mode; returns
        true for stereo. */
    bool applyInputMode (const juce::AudioBuffer<float>& host);

    /** Audio thread. Downsamples the graph's output, mixes in the dry signal,
        applies the output gain (plus offsetDb) and writes the host buffer. */
    void processOutput (const juce::AudioBuffer<float>& graphOutput, juce::AudioBuffer<float>& host, float offsetDb);

    /** Audio thread: starts the stage fresh after a failed safety check. */
    void reset() noexcept;

    /** 1 until the first prepare, then the current oversampler's factor. */
    int getOversamplingFactor() const noexcept;
    /** Whole-sample latency of the current oversampler. */
    int getLatency() const noexcept { return bank.getCurrentLatency(); }

    kvb::BoolParameter* getBypassParameter() const noexcept { return bypass; }
    bool isBypassed() const noexcept;
    bool isActive() const noexcept { return active; }
    OversamplingBank& getOversamplingBank() noexcept { return bank; }
    const juce::AudioBuffer<float>& getMainBuffer() const noexcept { return mainBuffer; }
    DryWetMixer& getMixer() noexcept { return mixer; }

    /** Message thread: tells the latency callback the current oversampler's latency. */
    void reportLatency();

    /** Linear gain of a level fader position (0 dB at e^-0.3, +6 dB at 1), plus an
        offset in dB. Positions at or below the fader's floor (-96 dB) are silence. */
    static float faderGain (float position, float offsetDb) noexcept;

private:
    void postLatencyReport();

    LatencyCallback latencyCallback;
    OversamplingBank bank;
    std::atomic<float>* inputMode = nullptr;
    juce::AudioBuffer<float> mainBuffer;
    juce::dsp::AudioBlock<float> upsampled;
    juce::dsp::Oversampling<float>* resampler = nullptr; // the one that made `upsampled`
    kvb::BoolParameter* bypass = nullptr;
    kvb::FloatParameter* inLevel = nullptr;
    kvb::FloatParameter* outLevel = nullptr;
    juce::dsp::Gain<float> inputGain, outputGain;
    kvb::FloatParameter* dryWet = nullptr;
    DryWetMixer mixer;
    bool active = false;
    double sampleRate = 0.0;
    kvb::DeferredAction deferred { 256 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainIOStage)
};

} // namespace gsc
