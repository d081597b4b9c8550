/*
 * Owns one 16-byte-aligned float block holding every channel back to back, stride samples apart,
 * plus a table of channel pointers into it. setSize replaces the block and setUsedSize moves the
 * visible counts within it. The clear flag lets clear skip zeroing memory that has not been
 * written since.
 */
#include "plugin_base/dsp/AlignedSampleBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvb
{
namespace
{
constexpr std::align_val_t storageAlignment { 16 };

// Gives the multiple of four at or above n: 5 gives 8, and 8 stays 8.
int roundUpToFour (int n) { return (n + 3) & ~3; }
} // namespace

AlignedSampleBuffer::~AlignedSampleBuffer()
{
    freeStorage();
}

void AlignedSampleBuffer::freeStorage() noexcept
{
    // This must pair with the aligned operator new[] in setSize.
    if (samples != nullptr)
        ::operator delete[] (samples, storageAlignment);
    samples = nullptr;
    allocatedFloats = 0;
}

void AlignedSampleBuffer::setSize (int newChannels, int newSamples)
{
    newChannels = std::clamp (newChannels, 1, maxChannels);
    newSamples = std::max (newSamples, 0);

    freeStorage();
    // For setSize (2, 5): stride 8, 16 floats, channel 1 at byte 32, still 16-aligned; 0 samples
    // allocate nothing and leave every pointer null.
    stride = roundUpToFour (newSamples);
    allocatedFloats = (size_t) stride * (size_t) newChannels;

    if (allocatedFloats > 0)
    {
        samples = static_cast<float*> (::operator new[] (allocatedFloats * sizeof (float), storageAlignment));
        std::memset (samples, 0, allocatedFloats * sizeof (float));
    }

    channels.fill (nullptr);
    for (int c = 0; c < newChannels; ++c)
        channels[(size_t) c] = samples != nullptr ? samples + (size_t) c * (size_t) stride : nullptr;

    allocatedChannels = newChannels;
    numChannels = newChannels;
    numSamples = newSamples;
    clearFlag = true;
}

void AlignedSampleBuffer::setUsedSize (int newChannels, int newSamples)
{
    newChannels = std::clamp (newChannels, 1, allocatedChannels > 0 ? allocatedChannels : 1);
    newSamples = std::clamp (newSamples, 0, stride);

    if (samples != nullptr)
    {
        // Growing from 3 to 6 samples zeroes indices 3 to 5; shrinking zeroes nothing, since a
        // later regrowth does.
        if (newSamples > numSamples)
            for (int c = 0; c < std::min (numChannels, newChannels); ++c)
                std::fill (channels[(size_t) c] + numSamples, channels[(size_t) c] + newSamples, 0.0f);

        for (int c = numChannels; c < newChannels; ++c)
            std::fill (channels[(size_t) c], channels[(size_t) c] + newSamples, 0.0f);
    }

    numChannels = newChannels;
    numSamples = newSamples;
}

void AlignedSampleBuffer::release()
{
    setSize (1, 0);
}

void AlignedSampleBuffer::clear()
{
    // Only the write-pointer getters and setNotClear reset the flag, so the skip holds only while
    // every write goes through them.
    if (clearFlag)
        return;
    if (samples != nullptr)
        std::memset (samples, 0, allocatedFloats * sizeof (float));
    clearFlag = true;
}

} // namespace kvb
