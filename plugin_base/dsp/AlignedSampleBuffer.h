#pragma once

#include <array>
#include <cstddef>

namespace kvb
{

/** Multichannel float storage whose channels start on 16-byte boundaries and are
    padded to whole groups of four samples, so vector loops never need a tail.
    setSize allocates; setUsedSize and everything else are real-time safe. */
class AlignedSampleBuffer
{
public:
    static constexpr int maxChannels = 32;

    AlignedSampleBuffer() = default;
    ~AlignedSampleBuffer();

    AlignedSampleBuffer (const AlignedSampleBuffer&) = delete;
    AlignedSampleBuffer& operator= (const AlignedSampleBuffer&) = delete;

    /** Reallocates and zeroes; channels below 1 become 1, samples below 0 become 0. */
    void setSize (int channels, int samples);

    /** Changes the counts within the allocation, zeroing what becomes visible. */
    void setUsedSize (int channels, int samples);

    /** Frees the storage down to one channel of no samples. */
    void release();

    void clear();

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }
    int getStride() const noexcept { return stride; }
    bool isClear() const noexcept { return clearFlag; }
    void setNotClear() noexcept { clearFlag = false; }

    float* getWritePointer (int channel) noexcept
    {
        clearFlag = false;
        return channels[(size_t) channel];
    }
    const float* getReadPointer (int channel) const noexcept { return channels[(size_t) channel]; }
    float* const* getArrayOfWritePointers() noexcept
    {
        clearFlag = false;
        return channels.data();
    }

private:
    void freeStorage() noexcept;

    float* samples = nullptr;
    size_t allocatedFloats = 0;
    int numChannels = 0;
    int numSamples = 0;
    int stride = 0;
    int allocatedChannels = 0;
    bool clearFlag = true;
    std::array<float*, maxChannels> channels {};
};

} // namespace kvb
