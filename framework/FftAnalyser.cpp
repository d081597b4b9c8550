/*
 * Feeds a single-producer, single-consumer ring. pushSamples on the audio thread mixes the
 * channels down and advances writeIndex. The worker's run loop copies fftSize-sample frames out,
 * advances readIndex by half a frame and flags every listener. Each index is stored by one side
 * only, and the release stores pair with the acquire loads in usedSamples. prepare must run before
 * pushing, because a capacity of 0 makes pushSamples drop every block.
 */
#include "framework/FftAnalyser.h"

namespace cmn
{
template <typename SampleType>
FftAnalyser<SampleType>::FftAnalyser() : juce::Thread ("analyzer")
{
}

template <typename SampleType>
FftAnalyser<SampleType>::~FftAnalyser()
{
    stopThread (stopTimeoutMs);
}

template <typename SampleType>
void FftAnalyser<SampleType>::prepare (double newSampleRate, int)
{
    // The worker reads ring and frame, so it is stopped before they are resized and restarted only
    // afterwards.
    stopThread (stopTimeoutMs);
    sampleRate = newSampleRate;
    fftSize = newSampleRate > 48000.0 ? 12000 : 4096;
    frame.assign ((size_t) (2 * fftSize), SampleType (0));

    // One second of audio; at least one frame and a block beyond it.
    capacity = juce::jmax ((int) newSampleRate, 2 * fftSize);
    // At 48 kHz: fftSize 4096 and capacity max(48000, 8192) = 48000; at 96 kHz: fftSize 12000 and
    // capacity 96000.
    ring.assign ((size_t) capacity, SampleType (0));
    readIndex = 0;
    writeIndex = 0;
    framesTaken = 0;
    startThread();
}

template <typename SampleType>
int FftAnalyser<SampleType>::usedSamples() const noexcept
{
    const int w = writeIndex.load (std::memory_order_acquire), r = readIndex.load (std::memory_order_acquire);
    // Equal indices mean empty; for example capacity 48000, w 100 and r 47000 give 100 - 47000 +
    // 48000 = 1100.
    return w >= r ? w - r : w - r + capacity;
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushSamples (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    const int n = buffer.getNumSamples();
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    // The block must leave at least one slot free, so writeIndex never catches up with readIndex,
    // which would read as an empty ring.
    if (capacity == 0 || numChannels < 1 || n >= capacity - usedSamples())
        return;

    int w = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        SampleType sum = 0;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += buffer.getSample (ch, i);
        ring[(size_t) w] = sum;
        if (++w == capacity)
            w = 0;
    }
    writeIndex.store (w, std::memory_order_release);
    notify();
}

template <typename SampleType>
void FftAnalyser<SampleType>::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
    listener->analyser = this;
}

template <typename SampleType>
void FftAnalyser<SampleType>::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
    listener->analyser = nullptr;
    if (listeners.isEmpty())
    {
        readIndex = 0;
        writeIndex = 0;
    }
}

template <typename SampleType>
int FftAnalyser<SampleType>::getNumListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.size();
}

template <typename SampleType>
void FftAnalyser<SampleType>::run()
{
    while (! threadShouldExit())
    {
        if (usedSamples() >= fftSize)
        {
            int r = readIndex.load (std::memory_order_relaxed);
            for (int i = 0; i < fftSize; ++i)
                frame[(size_t) i] = ring[(size_t) ((r + i) % capacity)];
            // Advancing by half a frame makes successive frames overlap by fftSize / 2, e.g. 2048
            // of 4096 samples.
            readIndex.store ((r + fftSize / 2) % capacity, std::memory_order_release);
            ++framesTaken;

            const juce::ScopedLock sl (listenerLock);
            for (auto* l : listeners)
                l->newData = true;
            // Skipping the wait lets a backlog drain frame after frame; otherwise the worker
            // sleeps up to 100 ms or until pushSamples notifies it.
            continue;
        }
        wait (100);
    }
}

template class FftAnalyser<float>;

} // namespace cmn
