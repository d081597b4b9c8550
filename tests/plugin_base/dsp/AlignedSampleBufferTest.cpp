/*
 * Checks that setSize keeps at least one channel, treats a negative sample count as zero, pads
 * each channel's stride up to a multiple of four floats, and hands out 16-byte aligned channels
 * that are zero through the padding. It also checks that setUsedSize zeroes the samples and
 * channels that become visible when it grows.
 */
#include "plugin_base/dsp/AlignedSampleBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (AlignedSampleBuffer, SetSizeClampsPadsAlignsAndZeroes)
{
    struct Case
    {
        int channels, samples, expectedChannels, expectedSamples, expectedStride;
    };
    // Worked cases: 0 channels becomes 1, 5 samples pad to a stride of 8 and 1 sample to 4, and -4
    // samples become 0 with no stride at all.
    for (auto c : { Case { 0, 5, 1, 5, 8 }, Case { 3, 8, 3, 8, 8 }, Case { 2, -4, 2, 0, 0 }, Case { 32, 1, 32, 1, 4 } })
    {
        kvb::AlignedSampleBuffer b;
        b.setSize (c.channels, c.samples);
        EXPECT_EQ (b.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (b.getNumSamples(), c.expectedSamples);
        EXPECT_EQ (b.getStride(), c.expectedStride);
        EXPECT_TRUE (b.isClear());
        // Reads up to the stride, not just the used samples, so the padding must be zero too; it
        // is skipped when the stride is 0.
        for (int ch = 0; ch < b.getNumChannels() && c.expectedStride > 0; ++ch)
        {
            const auto* p = b.getReadPointer (ch);
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 16, 0u);
            for (int i = 0; i < c.expectedStride; ++i)
                EXPECT_EQ (p[i], 0.0f);
        }
    }
}

TEST (AlignedSampleBuffer, UsedSizeZeroesWhatBecomesVisible)
{
    kvb::AlignedSampleBuffer b;
    b.setSize (2, 16);
    b.setUsedSize (1, 4);
    for (int i = 0; i < 16; ++i)
        b.getWritePointer (0)[i] = 7.0f;
    b.getWritePointer (1)[0] = 7.0f;

    b.setUsedSize (2, 10);
    EXPECT_EQ (b.getReadPointer (0)[3], 7.0f);  // kept
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ (b.getReadPointer (0)[i], 0.0f);  // grown tail
    EXPECT_EQ (b.getReadPointer (1)[0], 0.0f);  // new channel
    EXPECT_EQ (b.getNumChannels(), 2);
    EXPECT_EQ (b.getNumSamples(), 10);
}
