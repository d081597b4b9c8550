#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace kvb
{
class BoolParameter;
}

namespace gsc
{
/** The plug-in's effect graph between the input and the output stage.

    This is still the audio path's pass-through form: it has no blocks yet, but it already
    carries what the processor relies on: the busy flag shared with graph edits, the host tempo,
    the latency report, the input-analysis callback, the I/O-stage reset and the request to reset
    every block after a failed safety check.
*/
class EffectsChain
{
public:
    using LatencyCallback = std::function<void (int)>;
    using InputCallback = std::function<void (juce::AudioBuffer<float>&)>;

    /** `parameters` is the processor's main tree; `latencyCallback` is told the chain's latency
        in samples on the message thread (and on the preparing thread during a prepare). */
    EffectsChain (juce::AudioProcessorValueTreeState& parameters, LatencyCallback latencyCallback);
    ~EffectsChain();

    /** Called on every prepare of the processor, while no block is processed. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Prepares every node at the oversampled rate and size; the caller holds the busy flag. */
    void prepareEffects();

    /** Processes the host buffer in place on the audio thread. When a graph edit holds the busy
        flag, the block passes untouched and `inputCallback` is not called. Otherwise
        `inputCallback` sees the block once, after input mode and input gain. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, InputCallback inputCallback);

    /** Lets the input/output stage start fresh: oversamplers, gain ramps, its buffer and the
        dry/wet mix. Called on the audio thread after a failed safety check. */
    void resetIOStage() noexcept;

    /** Asks for every block's state to be cleared. Safe from the audio thread: it only raises a
        flag, which the next processed block honours while it holds the busy flag. */
    void requestBlockReset() noexcept { blockResetPending.store (true, std::memory_order_release); }
    bool isBlockResetPending() const noexcept { return blockResetPending.load (std::memory_order_acquire); }

    /** The main tree's "bypass" parameter, which the processor hands the host. */
    kvb::BoolParameter* getBypassParameter() const noexcept { return bypassParameter; }

    /** Beats per minute, written by the processor before every block. */
    std::atomic<double>& getHostTempo() noexcept { return hostTempo; }

    /** Offset in dB added to the output gain. */
    void setOutputOffset (float db) noexcept { outputOffset.exchange (db); }
    float getOutputOffset() const noexcept { return outputOffset.load(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** The busy flag: graph edits take it with lockBusy (spinning, then yielding); the audio
        thread only ever tries it once per block. */
    void lockBusy() noexcept;
    bool tryLockBusy() noexcept;
    void unlockBusy() noexcept;

    /** Holds the busy flag for a scope, as graph edits and prepares do. */
    class ScopedBusyLock
    {
    public:
        explicit ScopedBusyLock (EffectsChain& c) noexcept : chain (c) { chain.lockBusy(); }
        ~ScopedBusyLock() { chain.unlockBusy(); }

    private:
        EffectsChain& chain;
        JUCE_DECLARE_NON_COPYABLE (ScopedBusyLock)
    };

private:
    /** Clears every block's state; audio thread, busy flag held, no allocation. */
    void resetEffects() noexcept;

    double sampleRate = 48000.0;
    int blockSize = 512;
    LatencyCallback latencyCallback;
    std::atomic<float> outputOffset { 0.0f };
    std::atomic<int> busy { 0 };
    std::atomic<bool> blockResetPending { false };
    kvb::BoolParameter* bypassParameter = nullptr;
    std::atomic<double> hostTempo { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsChain)
};

} // namespace gsc
