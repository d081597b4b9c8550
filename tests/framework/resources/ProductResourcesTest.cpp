/*
 * Checks loadResourceEntry, which fills a MemoryBlock from an entry kept either raw or as a zlib
 * stream. It must fail on a truncated stream or one that inflates to less than the announced size,
 * and it must leave a larger block at its size. Unknown ids give false, size -1 and null data, and
 * leave the caller's block untouched.
 */
#include <gtest/gtest.h>
#include "framework/resources/ProductResources.h"

namespace
{
// Window bits 15 make JUCE's compressor write a zlib stream. Level 0 gives stored (uncompressed)
// blocks, level 9 the smallest output.
juce::MemoryBlock zlibOf (const juce::MemoryBlock& raw, int level)
{
    juce::MemoryOutputStream out;
    {
        // The compressor is destroyed at the end of this scope, which finishes the stream before
        // out is read.
        juce::GZIPCompressorOutputStream zip (out, level, 15);
        zip.write (raw.getData(), raw.getSize());
    }
    return out.getMemoryBlock();
}
} // namespace

TEST (ProductResources, EntriesLoadOnlyWhenWhole)
{
    juce::MemoryBlock raw;
    // 3000 repeats of the same 6 bytes make 18000 bytes, repetitive enough that level 9 packs them
    // far smaller.
    for (int i = 0; i < 3000; ++i)
        raw.append ("pedal ", 6);
    const auto packed = zlibOf (raw, 9);
    const auto stored = zlibOf (raw, 0);
    auto* p = static_cast<const unsigned char*> (packed.getData());
    const int full = (int) raw.getSize();

    // The raw case is recognised by storedSize equal to fullSize; ok says whether the load must
    // succeed.
    struct Case { const char* what; const unsigned char* data; int storedSize; int fullSize; bool ok; };
    const Case cases[] = {
        { "raw", static_cast<const unsigned char*> (raw.getData()), full, full, true },
        { "zlib", p, (int) packed.getSize(), full, true },
        { "stored blocks", static_cast<const unsigned char*> (stored.getData()), (int) stored.getSize(), full, true },
        { "truncated stream", p, (int) packed.getSize() / 2, full, false },
        { "stream shorter than announced", p, (int) packed.getSize(), full + 10, false },
        { "no entry", nullptr, -1, -1, false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        EXPECT_EQ (cmn::loadResourceEntry (c.data, c.storedSize, c.fullSize, block), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ (block, raw) << c.what;
    }

    // A larger block keeps its size when inflating.
    juce::MemoryBlock big (raw.getSize() + 100);
    // Only the first raw.getSize() bytes are compared below; the extra 100 bytes are not checked.
    ASSERT_TRUE (cmn::loadResourceEntry (p, (int) packed.getSize(), full, big));
    EXPECT_EQ (big.getSize(), raw.getSize() + 100);
    EXPECT_EQ (std::memcmp (big.getData(), raw.getData(), raw.getSize()), 0);
}

TEST (ProductResources, UnknownIdsGiveNothing)
{
    for (int id : { 0, -1, 37, 1000 })
    {
        // The block starts with 4 bytes, so a failed load can be seen to leave it unchanged.
        juce::MemoryBlock block ("keep", 4);
        EXPECT_FALSE (cmn::loadProductResource (id, block)) << id;
        EXPECT_EQ (block.getSize(), 4u);
        EXPECT_EQ (cmn::productResourceSize (id), -1);
        EXPECT_EQ (cmn::productResourceData (id), nullptr);
    }
}
