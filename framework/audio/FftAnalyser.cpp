/*
 * Carries audio from the processor's thread to the displays in three stages. writeToRing sums the
 * channels of each pushed block into a lock-free ring. run on the worker thread reads
 * half-overlapping frames from that ring, and analyseFrame windows them, takes their magnitudes
 * and pushes them into the Averager under dataLock. buildSpectrumPath then reads the average under
 * the same lock. prepare must stop the worker before it resizes the vectors the worker reads, and
 * it starts the worker again only at the end.
 */
#include "framework/audio/FftAnalyser.h"
#include "plugin_base/threads/ThreadStopper.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace cmn
{
template <typename SampleType>
FftAnalyser<SampleType>::Listener::Listener (FftAnalyser* a)
{
    if (a != nullptr)
        a->addListener (this);
}

template <typename SampleType>
FftAnalyser<SampleType>::Listener::~Listener()
{
    // removeListener sets analyser to null, so a listener that was already removed does not remove
    // itself twice. The reference member is destroyed after this body, which keeps the analyser
    // alive throughout the removal.
    if (auto* a = analyser.load())
        a->removeListener (this);
}

template <typename SampleType>
bool FftAnalyser<SampleType>::Listener::buildPath (juce::Path& path, juce::Rectangle<float> area, float cornerRadius,
                                                   float minFreq, float maxFreq, float minDb, float maxDb) const
{
    // The pointer is loaded once, so the null check and the call use the same value.
    auto* a = analyser.load();
    if (a == nullptr)
        return false;
    a->buildSpectrumPath (path, area, cornerRadius, minFreq, maxFreq, minDb, maxDb);
    return true;
}

template <typename SampleType>
void FftAnalyser<SampleType>::Averager::prepare (int size)
{
    // Clearing starts the sum at zero, so the curve is flat before the first push. Index 1 is the
    // first held frame to be overwritten.
    buffer.setSize (1 + numHeld, size);
    buffer.clear();
    index = 1;
}

template <typename SampleType>
void FftAnalyser<SampleType>::Averager::push (const float* f, int size, float gain) noexcept
{
    // A frame wider than the prepared size is truncated to that size.
    size = juce::jmin (size, buffer.getNumSamples());
    juce::FloatVectorOperations::multiply (buffer.getWritePointer (index), f, gain, size);
    // The sum is taken afresh from the held frames: a running sum would drift with rounding.
    auto* sum = buffer.getWritePointer (0);
    // The sum is rebuilt by copying frame 1 and then adding frames 2 to 5. analyseFrame passes a
    // gain of 1/(n*5), so the sum is the mean of the five held frames, each scaled by 1/n.
    juce::FloatVectorOperations::copy (sum, buffer.getReadPointer (1), size);
    for (int i = 2; i <= numHeld; ++i)
        juce::FloatVectorOperations::add (sum, buffer.getReadPointer (i), size);
    // The slot cycles 1, 2, 3, 4, 5, 1, so each push overwrites the oldest frame.
    index = index == numHeld ? 1 : index + 1;
}

template <typename SampleType>
FftAnalyser<SampleType>::FftAnalyser() : juce::Thread ("analyzer")
{
}

template <typename SampleType>
FftAnalyser<SampleType>::~FftAnalyser()
{
    // The worker is stopped here, before the members it reads are destroyed.
    kvb::ThreadStopper::stop (*this);
}

template <typename SampleType>
void FftAnalyser<SampleType>::prepare (double newSampleRate, int samplesPerBlock)
{
    // The worker is stopped first because the vectors below, which it reads, are reallocated.
    kvb::ThreadStopper::stop (*this);

    // Above 48 kHz the FFT size is 12000, otherwise 4096. At 96 kHz that gives bins of 8 Hz; at
    // 44.1 kHz, about 10.8 Hz.
    const int n = newSampleRate > 48000.0 ? 12000 : 4096;
    samplesPerBlock = juce::jmax (0, samplesPerBlock);

    frame.assign ((size_t) (2 * n), 0.0f);
    fft.prepare (n);
    magnitudes.assign ((size_t) n, 0.0f);
    // A value of -1 lies further than the tolerance from any non-negative magnitude, so the first
    // frame is not counted as steady.
    previousMagnitudes.assign ((size_t) n, -1.0f);
    steadyFrames = 0;
    window.assign ((size_t) n, 0.0f);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) n,
                                                              juce::dsp::WindowingFunction<float>::hann, true);

    // The displays may be building a curve on the GL thread right now: what they read is swapped
    // in under the data lock, and the old averager is freed outside it.
    Averager fresh;
    fresh.prepare (n);
    {
        const juce::ScopedLock sl (dataLock);
        std::swap (averager, fresh);
        fftSize = n;
        sampleRate = newSampleRate;
    }

    lastFrameTime = juce::Time::getMillisecondCounter();
    // For example, 512 samples at 48 kHz round to 11 ms and give a 100 ms timeout, while 8192
    // samples at 44.1 kHz give 186 ms. The silence feed therefore never starts inside the gap
    // between two blocks.
    const int blockMs = newSampleRate > 0.0 ? juce::roundToInt (samplesPerBlock * 1000.0 / newSampleRate) : 0;
    idleTimeoutMs = blockMs <= 100 ? 100 : blockMs;
    silentBlock.setSize (1, samplesPerBlock);
    silentBlock.clear();
    skipFirst = true;
    // The average starts flat: nothing to sink until audio arrives.
    settleSamples = n * (Averager::numHeld + 3) / 2;
    silentSamplesFed = settleSamples;
    audioArrived = false;

    // One second of audio, and always room for a frame and two blocks: the idle feed's silent
    // block must fit whenever less than a frame is buffered, or the worker would spin.
    capacity = juce::jmax ((int) newSampleRate, 2 * n + 2 * samplesPerBlock);
    ring.assign ((size_t) capacity, SampleType (0));
    readIndex = 0;
    writeIndex = 0;
    framesTaken = 0;
    startThread();
}

template <typename SampleType>
int FftAnalyser<SampleType>::usedSamples() const noexcept
{
    // Equal indices mean an empty ring. writeToRing refuses a block that would fill the ring
    // completely, so a full ring never looks empty. Example: with capacity 48000, w=100 and
    // r=47000, 1100 samples are used.
    const int w = writeIndex.load (std::memory_order_acquire), r = readIndex.load (std::memory_order_acquire);
    return w >= r ? w - r : w - r + capacity;
}

template <typename SampleType>
int FftAnalyser<SampleType>::writeToRing (const SampleType* const* channels, int numChannels, int n) noexcept
{
    // An empty block writes nothing and wakes no one: the worker would wake itself and spin.
    if (capacity == 0 || numChannels < 1 || n < 1 || n >= capacity - usedSamples())
        return 0;
    // Only one of the audio thread and the worker's silence feed writes at a time. The one that
    // loses the exchange drops its block instead of waiting.
    bool expected = false;
    if (! writing.compare_exchange_strong (expected, true, std::memory_order_acquire))
        return 0;

    int w = writeIndex.load (std::memory_order_relaxed);
    int done = 0;
    while (done < n)
    {
        // A write is split at the end of the ring. With capacity 48000, w=47000 and n=2048, 1000
        // samples go to the end and 1048 go from index 0.
        const int chunk = juce::jmin (n - done, capacity - w);
        auto* dest = ring.data() + w;
        // Channels are summed, not averaged, so two identical channels double the level.
        juce::FloatVectorOperations::copy (dest, channels[0] + done, chunk);
        for (int ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (dest, channels[ch] + done, chunk);
        done += chunk;
        w = (w + chunk) % capacity;
    }
    // The release store makes the copied samples visible before the worker's acquire load sees the
    // new index.
    writeIndex.store (w, std::memory_order_release);
    writing.store (false, std::memory_order_release);
    return n;
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushSamples (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    // A count of zero or less makes writeToRing return 0, so audioArrived is not raised.
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    if (writeToRing (buffer.getArrayOfReadPointers(), numChannels, buffer.getNumSamples()) > 0)
        audioArrived.store (true, std::memory_order_release);
}

template <typename SampleType>
void FftAnalyser<SampleType>::addListener (Listener* listener)
{
    // notify wakes a worker that is waiting without a time-out in run.
    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
    numListeners = listeners.size();
    listener->analyser = this;
    // The reference is not cleared by removeListener, so it keeps the analyser alive for as long
    // as the listener exists.
    listener->reference = this;
    notify();
}

template <typename SampleType>
void FftAnalyser<SampleType>::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
    numListeners = listeners.size();
    listener->analyser = nullptr;
    if (listeners.isEmpty())
    {
        readIndex = 0;
        writeIndex = 0;
    }
}

template <typename SampleType>
int FftAnalyser<SampleType>::getFftSize() const
{
    // The lock is taken because prepare writes fftSize while displays may be reading it.
    const juce::ScopedLock sl (dataLock);
    return fftSize;
}

template <typename SampleType>
double FftAnalyser<SampleType>::getSampleRate() const
{
    const juce::ScopedLock sl (dataLock);
    return sampleRate;
}

template <typename SampleType>
void FftAnalyser<SampleType>::analyseFrame()
{
    const int n = fft.getSize();
    // Only the first n of the frame's 2n floats are windowed.
    juce::FloatVectorOperations::multiply (frame.data(), window.data(), juce::jmin ((int) window.size(), n));
    fft.magnitudes (frame.data(), magnitudes.data());

    // Equal within a millionth of full scale (-120 dB, far under the displays' floor).
    const float tolerance = 1.0e-6f * (float) n;
    bool same = true;
    for (int i = 0; i < n && same; ++i)
        same = std::abs (magnitudes[(size_t) i] - previousMagnitudes[(size_t) i]) <= tolerance;
    steadyFrames = same ? steadyFrames + 1 : 0;
    std::copy (magnitudes.begin(), magnitudes.begin() + n, previousMagnitudes.begin());

    {
        const juce::ScopedLock sl (dataLock);
        averager.push (magnitudes.data(), n, 1.0f / ((float) n * (float) Averager::numHeld));
    }
    // Once more than five frames in a row are steady, all held frames are equal and the average
    // cannot change, so listeners are not flagged. Frames are still pushed.
    if (steadyFrames > Averager::numHeld)
        return;
    const juce::ScopedLock sl (listenerLock);
    for (auto* l : listeners)
        l->newData = true;
}

template <typename SampleType>
void FftAnalyser<SampleType>::run()
{
    while (! threadShouldExit())
    {
        // Nobody listens: no frames and no wake-ups until a listener comes (or a stop).
        if (getNumListeners() == 0)
        {
            // This waits until notify is called, which addListener does.
            wait (-1);
            continue;
        }

        const int n = fft.getSize();
        bool progressed = false;
        // Fresh audio resets the silence count, so a later pause sinks the curve again.
        if (audioArrived.exchange (false, std::memory_order_acquire))
            silentSamplesFed = 0;

        if (usedSamples() >= n)
        {
            const int r = readIndex.load (std::memory_order_relaxed);
            // The frame is copied in at most two pieces: from r to the end of the ring, then from
            // index 0.
            const int first = juce::jmin (n, capacity - r);
            std::copy (ring.begin() + r, ring.begin() + r + first, frame.begin());
            std::copy (ring.begin(), ring.begin() + (n - first), frame.begin() + first);
            // Frames overlap by half.
            readIndex.store ((r + n / 2) % capacity, std::memory_order_release);
            ++framesTaken;

            if (skipFirst)
                skipFirst = false;
            else
                analyseFrame();
            // The silence feed only starts once idleTimeoutMs has passed without a frame.
            lastFrameTime = juce::Time::getMillisecondCounter();
            progressed = true;
        }

        if (usedSamples() < n)
        {
            // No audio for a while: feed silence so that the curve sinks frame by frame, until
            // the average holds nothing but silence.
            if (silentSamplesFed < settleSamples
                && juce::Time::getMillisecondCounter() - lastFrameTime > (juce::uint32) idleTimeoutMs
                && writeToRing (silentBlock.getArrayOfReadPointers(), 1, silentBlock.getNumSamples()) > 0)
            {
                silentSamplesFed += silentBlock.getNumSamples();
                progressed = true;
            }

            // Nothing taken and nothing written: wait for the audio thread's next block.
            if (! progressed)
                wait (silentSamplesFed >= settleSamples || steadyFrames > Averager::numHeld ? settledPollMs : pollMs);
        }
    }
}

template <typename SampleType>
void FftAnalyser<SampleType>::buildSpectrumPath (juce::Path& path, juce::Rectangle<float> area, float cornerRadius,
                                                 float minFreq, float maxFreq, float minDb, float maxDb) const
{
    {
        const juce::ScopedLock sl (dataLock);
        path.clear();
        path.startNewSubPath (area.getX(), area.getBottom());

        const float* average = averager.getAverage();
        const int n = averager.getSize();
        // Example: 48000 / 4096 gives bins of about 11.7 Hz. The size and the rate are read under
        // the same lock, so they always come from the same prepare.
        const double binWidth = n > 0 ? sampleRate / n : 0.0;
        const double logRange = std::log (maxFreq / (double) minFreq);
        const float dbRange = maxDb - minDb;
        int lastColumn = -1;
        bool first = true;

        for (int k = 0; k < n; ++k)
        {
            const double f = k * binWidth;
            if (f < minFreq)
                continue;
            if (f > maxFreq)
                break;
            // The guard avoids taking the log of 0 Hz. Example: from 20 Hz to 20 kHz, 632 Hz gives
            // ln(31.6)/ln(1000), about 0.5, which is the middle column.
            const double t = f > 0.01 ? std::log (f / minFreq) / logRange : 0.0;
            const int column = juce::roundToInt (area.getWidth() * t);
            // Only the first bin to reach each column is drawn, so the dense high bins thin out to
            // one point per pixel.
            if (column <= lastColumn)
                continue;
            lastColumn = column;

            const float value = average[k];
            // Values are clamped at minDb; for example, 0.001 gives -60 dB.
            const float db = value > 0.0f ? juce::jmax (minDb, 20.0f * std::log10 (value)) : minDb;
            const float y = area.getBottom() - area.getHeight() * (db - minDb) / dbRange;
            // The first point is also drawn at the left edge, so the curve rises straight up from
            // the bottom-left corner.
            if (first)
                path.lineTo (area.getX(), y);
            first = false;
            path.lineTo (area.getX() + (float) column, y);
        }
    }
    // Rounding works on the finished path, outside the lock.
    if (cornerRadius >= 1.0f)
        path = path.createPathWithRoundedCorners (cornerRadius);
}

// Only float is instantiated; any other sample type needs its own line here.
template class FftAnalyser<float>;

} // namespace cmn
