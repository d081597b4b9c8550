#pragma once

#include "plugin_base/dsp/AlignedSampleBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

namespace kvb
{

/** Interpolation tags of DelayLine; only whole-sample delays exist here. */
namespace DelayLineInterpolationTypes
{
struct None
{
};
} // namespace DelayLineInterpolationTypes

/** The operations of a delay line, independent of its interpolation. */
template <typename SampleType>
class DelayLineBase
{
public:
    virtual ~DelayLineBase() = default;
    virtual void setDelay (SampleType newDelay) = 0;
    virtual SampleType getDelay() const = 0;
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void release() = 0;
    virtual void reset() = 0;
    virtual void pushSample (int channel, SampleType sample) = 0;
    virtual SampleType popSample (int channel, SampleType delayInSamples, bool updateReadPointer) = 0;
    virtual SampleType popSample (int channel) = 0;
    virtual int advanceReadPosition (int channel) = 0;
};

/** A whole-sample delay of up to 1024 samples per channel.

    Every sample is stored twice, size apart, so a read never wraps. The delay
    is atomic: it may be set on the message thread while the audio thread runs
    the line. Prepare and release allocate; everything else is real-time safe. */
template <typename SampleType, typename InterpolationType = DelayLineInterpolationTypes::None>
class DelayLine : public DelayLineBase<SampleType>
{
    static_assert (std::is_same_v<SampleType, float>, "the delay line stores float samples");
    static_assert (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::None>,
                   "only whole-sample delays are supported");

public:
    static constexpr int size = 1025;
    static constexpr int maximumDelay = size - 1;

    DelayLine() = default;

    void setDelay (SampleType newDelay) override
    {
        // A NaN would make the whole-sample index undefined; treat it as no delay.
        if (! (newDelay > SampleType (0)))
            newDelay = SampleType (0);
        delay.store (std::min (newDelay, SampleType (maximumDelay)), std::memory_order_relaxed);
    }

    SampleType getDelay() const override { return delay.load (std::memory_order_relaxed); }

    int getDelayInt() const noexcept { return (int) getDelay(); }
    SampleType getDelayFrac() const noexcept
    {
        const auto d = getDelay();
        return d - std::floor (d);
    }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        const auto channels = (int) std::max<juce::uint32> (spec.numChannels, 1);
        storage.setSize (channels, 2 * size);
        writePos.assign ((size_t) channels, 0);
        readPos.assign ((size_t) channels, 0);
        channelData.assign ((size_t) channels, nullptr);
        for (int c = 0; c < channels; ++c)
            channelData[(size_t) c] = storage.getWritePointer (c);
        storage.clear();
    }

    void release() override
    {
        storage.release();
        writePos.clear();
        readPos.clear();
        channelData.clear();
    }

    void reset() override
    {
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
        storage.clear();
    }

    int getNumChannels() const noexcept { return (int) channelData.size(); }

    void pushSample (int channel, SampleType sample) override
    {
        auto& w = writePos[(size_t) channel];
        auto* data = channelData[(size_t) channel];
        data[w] = sample;
        data[w + size] = sample;
        storage.setNotClear();
        w = (w == 0 ? size - 1 : w - 1);
    }

    SampleType popSample (int channel, SampleType delayInSamples, bool updateReadPointer) override
    {
        setDelay (delayInSamples);
        return read (channel, getDelayInt(), updateReadPointer);
    }

    SampleType popSample (int channel) override { return read (channel, getDelayInt(), true); }

    int advanceReadPosition (int channel) override
    {
        auto& r = readPos[(size_t) channel];
        r = (r == 0 ? size - 1 : r - 1);
        return r;
    }

    /** Delays every channel of the context's output by the current whole-sample
        delay; input and output may be the same block. */
    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();

        if (context.isBypassed)
        {
            if (context.usesSeparateInputAndOutputBlocks())
                output.copyFrom (input);
            return;
        }

        if (input.getNumChannels() == 0)
            return;

        const int d = getDelayInt();
        const auto channels = std::min ((int) output.getNumChannels(), getNumChannels());
        const auto n = (int) output.getNumSamples();

        for (int c = 0; c < channels; ++c)
        {
            const auto* in = input.getChannelPointer ((size_t) std::min (c, (int) input.getNumChannels() - 1));
            auto* out = output.getChannelPointer ((size_t) c);
            for (int i = 0; i < n; ++i)
            {
                pushSample (c, in[i]);
                out[i] = read (c, d, true);
            }
        }
    }

private:
    SampleType read (int channel, int delayInt, bool updateReadPointer) noexcept
    {
        auto& r = readPos[(size_t) channel];
        const auto value = channelData[(size_t) channel][r + delayInt];
        if (updateReadPointer)
            r = (r == 0 ? size - 1 : r - 1);
        return value;
    }

    AlignedSampleBuffer storage;
    std::vector<int> writePos, readPos;
    std::vector<SampleType*> channelData;
    std::atomic<SampleType> delay { SampleType (0) };
};

} // namespace kvb
