/*
 * Checks, for every effect type in the registry and each of four bad input values (NaN, both
 * infinities and 1e30), that a block which has processed that value and is then prepared again
 * gives only finite output. Each case creates a fresh block, so one bad value cannot carry into
 * the next case.
 */
#include "pedalboard/graph/EffectTypeRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// After a failed safety check the chain prepares its blocks again: whatever non-finite or
// huge input a block has seen, that must leave it with no trace of it.
TEST (BlockRecovery, EveryBlockForgetsBadInputWhenPreparedAgain)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badInputs[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f };
    constexpr int blockSize = 256;

    // Entries are visited by uid, and a new block is made for each bad value so the cases stay
    // independent.
    for (const auto& [uid, info] : gsc::EffectTypeRegistry::getInstance().getEntries())
        for (float bad : badInputs)
        {
            auto block = gsc::EffectTypeRegistry::getInstance().create (uid, nullptr);
            ASSERT_NE (block, nullptr);
            SCOPED_TRACE (uid + " after " + juce::String (bad));
            block->prepare (48000.0, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), bad, blockSize);
            block->process (buffer);

            // This second prepare is the step under test. After it, twenty blocks of a
            // 0.1-amplitude sine (5120 samples, about 107 ms at 48 kHz) must come out finite on
            // both channels.
            block->prepare (48000.0, blockSize);
            for (int n = 0; n < 20; ++n)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.1f * std::sin (0.05f * (float) (n * blockSize + i)));
                block->process (buffer);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << n << " sample " << i;
            }
        }
}
