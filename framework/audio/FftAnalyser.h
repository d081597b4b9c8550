#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "framework/audio/FftImpl.h"

#include <atomic>
#include <vector>

namespace cmn
{
/** Turns the signal the processor pushes on the audio thread into a smoothed magnitude
    spectrum: a worker thread ("analyzer") takes half-overlapping Hann-windowed frames of N
    samples from a lock-free ring, transforms them and averages the last five; displays build
    their curve from the average with buildSpectrumPath.

    The audio thread only copies into the ring and raises a flag; a full ring drops the block.
    The worker sleeps while nobody listens, polls the ring while someone does, and once a pause
    in the audio has sunk the curve to silence it stops making frames until audio returns.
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

    /** A display's registration, owned by the display. It keeps the analyser alive and leaves it
        when deleted. */
    class Listener
    {
    public:
        Listener() = default;
        /** Registers with `analyser` when it is not null. */
        explicit Listener (FftAnalyser* analyser);
        ~Listener();

        /** Builds the averaged spectrum into `path`; false when not registered. */
        bool buildPath (juce::Path& path, juce::Rectangle<float> area, float cornerRadius,
                        float minFreq, float maxFreq, float minDb, float maxDb) const;
        /** Reads and clears the flag the worker sets after each analysed frame. */
        bool takeNewData() noexcept { return newData.exchange (false); }

        std::atomic<FftAnalyser*> analyser { nullptr };
        std::atomic<bool> newData { false };

    private:
        friend class FftAnalyser;
        Ptr reference;
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    /** Keeps the last five scaled magnitude frames and their sum. */
    struct Averager
    {
        static constexpr int numHeld = 5;

        void prepare (int size);
        void push (const float* frame, int size, float gain) noexcept;
        const float* getAverage() const noexcept { return buffer.getReadPointer (0); }
        int getSize() const noexcept { return buffer.getNumSamples(); }

        juce::AudioBuffer<float> buffer; // channel 0 the sum, 1..5 the held frames
        int index = 1;
    };

    FftAnalyser();
    ~FftAnalyser() override;

    /** Message thread: stops the worker, sizes everything for the rate, restarts the worker. */
    void prepare (double sampleRate, int samplesPerBlock);

    /** Audio thread: sums the first `numChannels` channels of the whole block into the ring.
        Never waits, never signals and never allocates (the worker polls an atomic flag); a block
        that does not fit is dropped. */
    void pushSamples (const juce::AudioBuffer<SampleType>& buffer, int numChannels);

    /** Wakes a worker that sleeps for want of listeners. */
    void addListener (Listener* listener);
    /** Removing the last listener discards whatever the ring holds. */
    void removeListener (Listener* listener);
    /** Any thread, the audio thread included: a count kept beside the list, so that no lock is taken. */
    int getNumListeners() const noexcept { return numListeners.load (std::memory_order_acquire); }

    /** Any thread: the averaged spectrum as a curve over a logarithmic frequency axis, one point
        per pixel column at most, rounded when `cornerRadius` >= 1. */
    void buildSpectrumPath (juce::Path& path, juce::Rectangle<float> area, float cornerRadius,
                            float minFreq, float maxFreq, float minDb, float maxDb) const;

    int getFftSize() const;
    double getSampleRate() const;
    int getRingCapacity() const noexcept { return capacity; }
    /** Frames the worker has taken from the ring since the last prepare. */
    int getFramesTaken() const noexcept { return framesTaken.load(); }

    /** How often a worker with listeners looks at the ring while audio flows, and once the
        silence after it has settled or the input holds steady (a running device with nothing
        plugged in): the ring holds a second or more, and a frame spans 4096 samples anyway. */
    static constexpr int pollMs = 10, settledPollMs = 50;

private:
    void run() override;
    int usedSamples() const noexcept;
    /** Writes one block into the ring; returns the samples written (0 when dropped). */
    int writeToRing (const SampleType* const* channels, int numChannels, int numSamples) noexcept;
    void analyseFrame();

    // Guarded by dataLock: what the displays read while the worker or prepare write.
    mutable juce::CriticalSection dataLock;
    double sampleRate = 0.0;
    int fftSize = 4096;
    Averager averager;

    // Worker side, replaced only while the worker is stopped.
    bool skipFirst = true;
    FftImpl fft;
    std::vector<float> frame, window, magnitudes, previousMagnitudes;
    // Frames in a row equal to the one before (silence, a constant offset): once the average
    // holds only such frames it cannot change, and listeners are not told of more.
    int steadyFrames = 0;
    juce::uint32 lastFrameTime = 0;
    int idleTimeoutMs = 100;
    juce::AudioBuffer<SampleType> silentBlock;
    // Silent samples fed since audio last arrived; at settleSamples the averaged curve is flat
    // and more silence would only make identical frames.
    int silentSamplesFed = 0, settleSamples = 0;

    // The ring: the audio thread writes, the worker reads.
    std::vector<SampleType> ring;
    int capacity = 0;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    // The worker's silence and the audio thread's pushes both write; whoever holds this writes.
    std::atomic<bool> writing { false };
    // Set by the audio thread after a block went into the ring, taken by the worker.
    std::atomic<bool> audioArrived { false };
    std::atomic<int> framesTaken { 0 };

    mutable juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::atomic<int> numListeners { 0 };
};

} // namespace cmn
