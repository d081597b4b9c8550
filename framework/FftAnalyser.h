#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace cmn
{
/** Collects the signal the processor pushes on the audio thread into a ring that a worker
    thread ("analyzer") consumes in overlapping frames of N samples for the spectrum displays.

    The audio thread only copies into the ring and signals the worker; a full ring drops the block.
*/
template <typename SampleType>
class FftAnalyser : public juce::Thread,
                    public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FftAnalyser>;

    /** How long a stop waits for the worker. The worker leaves within one wait once asked; JUCE
        kills a thread that outlives the time-out, which can take the host down, so this is long
        enough that a loaded machine never reaches it. */
    static constexpr int stopTimeoutMs = 10000;

    /** A display's registration; the display owns it. */
    struct Listener
    {
        FftAnalyser* analyser = nullptr;
        std::atomic<bool> newData { false };
    };

    FftAnalyser();
    ~FftAnalyser() override;

    /** Stops the worker, sizes the ring and the frame for the rate, and restarts the worker. */
    void prepare (double sampleRate, int samplesPerBlock);

    /** Audio thread: sums the first `numChannels` channels of the block into the ring. */
    void pushSamples (const juce::AudioBuffer<SampleType>& buffer, int numChannels);

    void addListener (Listener* listener);
    /** Removing the last listener discards whatever the ring holds. */
    void removeListener (Listener* listener);
    /** Read under the listener lock, as the audio thread does before pushing. */
    int getNumListeners() const;

    int getFftSize() const noexcept { return fftSize; }
    int getRingCapacity() const noexcept { return capacity; }
    /** Frames the worker has taken from the ring since the last prepare. */
    int getFramesTaken() const noexcept { return framesTaken.load(); }

private:
    void run() override;
    int usedSamples() const noexcept;

    double sampleRate = 0.0;
    int fftSize = 4096;
    std::vector<SampleType> ring;
    int capacity = 0;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    std::vector<SampleType> frame;
    std::atomic<int> framesTaken { 0 };

    mutable juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
};

} // namespace cmn
