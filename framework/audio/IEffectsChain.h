#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace cmn
{

/** The effect graph as the processor's audio path sees it; the pedalboard's chain implements it,
    and the product hands the processor one through its part creators.
*/
class IEffectsChain
{
public:
    using InputCallback = std::function<void (juce::AudioBuffer<float>&)>;

    virtual ~IEffectsChain() = default;

    /** Called on every prepare of the processor, while no block is processed. */
    virtual void prepareToPlay (double sampleRate, int blockSize) = 0;

    /** Processes the host buffer in place; `inputCallback` sees the input after input mode and
        gain. Audio thread. */
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, InputCallback inputCallback) = 0;

    /** After a failed safety check: the input/output stage starts fresh and every block's state
        is cleared before the next block. Audio thread, no allocation. */
    virtual void resetIOStage() noexcept = 0;
    virtual void requestBlockReset() noexcept = 0;

    /** Beats per minute, written by the processor before every block. */
    virtual std::atomic<double>& getHostTempo() noexcept = 0;

    /** The main tree's bypass parameter, which the processor hands the host. */
    virtual juce::AudioProcessorParameter* getBypassParameter() const noexcept = 0;
};

} // namespace cmn
