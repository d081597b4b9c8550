/*
 * Checks cmn::ResourceImage. readFrameSize scans the text chunks after the PNG header for frame_w=
 * and frame_h= values and must stay within the bytes it is given. Each id has one shared image
 * with a user count: the first object of an id decodes it, and a new object decodes it again after
 * the last user has gone. plainPng and pngWith build the inputs by splicing chunks into JUCE's PNG
 * output at fixed offsets.
 */
#include <gtest/gtest.h>
#include "framework/resources/ResourceImage.h"
#include "framework/resources/PngChunks.h"

#include <vector>

namespace
{
using namespace pngchunks;

Bytes plainPng (int w, int h)
{
    // The image is cleared to transparent, then its top half is filled with teal.
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear ({ 0, 0, w, h / 2 }, juce::Colours::teal);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* p = static_cast<const juce::uint8*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// The 8-byte signature, then IHDR: 4 length + 4 type + 13 data + 4 CRC, 33 bytes in all.
constexpr size_t afterHeader = 8 + 8 + 13 + 4; // signature, then the IHDR chunk

/** A PNG with chunks placed after its header, and others before its end chunk (after IDAT). */
Bytes pngWith (std::vector<Bytes> early, std::vector<Bytes> late = {}, int w = 6, int h = 12)
{
    auto png = plainPng (w, h);
    // Treats the last 12 bytes as IEND (length, type and CRC, with no data), so late chunks go in
    // just before them.
    const auto end = png.size() - 12; // IEND
    Bytes tail (png.begin() + (ptrdiff_t) end, png.end());
    png.resize (end);
    for (auto& c : late)
        png.insert (png.end(), c.begin(), c.end());
    png.insert (png.end(), tail.begin(), tail.end());
    // Inserts the early chunks in reverse at the same offset, so they end up in the order given.
    for (auto it = early.rbegin(); it != early.rend(); ++it)
        png.insert (png.begin() + (ptrdiff_t) afterHeader, it->begin(), it->end());
    return png;
}

/** Bytes in a heap block of exactly their size, so ASan sees any read past the end. */
juce::Point<int> frameOf (const Bytes& bytes)
{
    juce::HeapBlock<juce::uint8> exact (bytes.size());
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    return cmn::ResourceImage::readFrameSize (exact.get(), bytes.size());
}
} // namespace

TEST (ResourceImage, FrameSizeReaderStaysInsideTheBytes)
{
    const auto frames = pngWith ({ textChunk ("frame_w=6"), textChunk ("frame_h=4") });
    auto cutMidKeyword = frames;
    // Keeps the first tEXt chunk's length and type and only 4 bytes of its keyword.
    cutMidKeyword.resize (afterHeader + 8 + 4);
    // Adding the 12 bytes of chunk framing to 0xFFFFFFF4 gives 0x100000000, which is 0 in 32-bit
    // arithmetic.
    auto hugeLength = pngWith ({ chunk ("tEXt", "frame_w=6", 0xfffffff4u) });

    struct Case { const char* what; Bytes bytes; juce::Point<int> expected; };
    // -1 means the size was not found. A frame_h after IDAT is not found, and a keyword without
    // its zero byte still gives its value.
    const Case cases[] = {
        { "no chunks", plainPng (6, 12), { -1, -1 } },
        { "both sizes", frames, { 6, 4 } },
        { "height first, other text between",
          pngWith ({ textChunk ("frame_h=3"), textChunk ("Software"), textChunk ("frame_w=2") }), { 2, 3 } },
        { "width 0 is kept", pngWith ({ textChunk ("frame_w=0"), textChunk ("frame_h=4") }), { 0, 4 } },
        { "a chunk after IDAT is ignored", pngWith ({ textChunk ("frame_w=6") }, { textChunk ("frame_h=4") }), { 6, -1 } },
        { "truncated mid-keyword", cutMidKeyword, { -1, -1 } },
        { "keyword without its zero byte", pngWith ({ chunk ("tEXt", "frame_w=5", 9) }), { 5, -1 } },
        { "length 0xFFFFFFF4", hugeLength, { -1, -1 } },
        { "length running past the end", pngWith ({ chunk ("tEXt", "frame_w=5", 1000000) }), { -1, -1 } },
        { "not a PNG", Bytes { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 }, { -1, -1 } },
        { "signature only", Bytes { 0x89, 'P', 'N', 'G' }, { -1, -1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (frameOf (c.bytes), c.expected) << c.what;
}

TEST (ResourceImage, SharedOncePerIdAndDecodedAgainAfterTheLastUser)
{
    // Each test uses its own id, so the shared entries and user counts of one test do not meet
    // another's.
    constexpr int id = 990001;
    const auto png = pngWith ({ textChunk ("frame_w=6"), textChunk ("frame_h=4") });
    juce::Image keptPixels;
    {
        cmn::ResourceImage first (id, png.data(), (int) png.size());
        ASSERT_TRUE (first.getImage().isValid());
        {
            cmn::ResourceImage second (id, png.data(), (int) png.size());
            // Equal pixel-data pointers show one shared image rather than two decodes.
            EXPECT_EQ (first.getImage().getPixelData(), second.getImage().getPixelData());
            EXPECT_EQ (second.frameWidth, 6);
            EXPECT_EQ (second.frameHeight, 4);
            EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 2);

            // A second object of the id shares the entry even without bytes of its own.
            cmn::ResourceImage third (id, nullptr, 0);
            EXPECT_EQ (third.getImage().getPixelData(), first.getImage().getPixelData());
        }
        EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 1);
        keptPixels = first.getImage();
    }
    EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 0);

    cmn::ResourceImage again (id, png.data(), (int) png.size());
    ASSERT_TRUE (again.getImage().isValid());
    // The entry went when the count reached 0, so this object decodes again, while keptPixels
    // still holds the old buffer.
    EXPECT_NE (again.getImage().getPixelData(), keptPixels.getPixelData());

    // Releasing by hand and then destroying counts once.
    cmn::ResourceImage extra (id, nullptr, 0);
    // release gives up extra's share at once; its destructor does not count it a second time, so
    // only again remains.
    extra.release();
    EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 1);
}

TEST (ResourceImage, FrameSizeDefaultsToTheImageUnlessNamed)
{
    const auto plain = plainPng (6, 12);
    const auto zeroWidth = pngWith ({ textChunk ("frame_w=0") });
    cmn::ResourceImage noText (990002, plain.data(), (int) plain.size());
    // With no text chunks the frame size is the whole image, 6 x 12.
    EXPECT_EQ (noText.frameWidth, 6);
    EXPECT_EQ (noText.frameHeight, 12);
    cmn::ResourceImage zero (990003, zeroWidth.data(), (int) zeroWidth.size());
    // A named width of 0 is kept as it is; the height, not named, falls back to the image's 12.
    EXPECT_EQ (zero.frameWidth, 0);
    EXPECT_EQ (zero.frameHeight, 12);
}

TEST (ResourceImage, UndecodableBytesHoldNoImageButCountAsAUser)
{
    constexpr int id = 990004;
    const Bytes junk { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    {
        cmn::ResourceImage broken (id, junk.data(), (int) junk.size());
        EXPECT_FALSE (broken.getImage().isValid());
        EXPECT_EQ (broken.image, nullptr);
        EXPECT_EQ (broken.frameWidth, -1);
        EXPECT_EQ (broken.frameHeight, -1);
        EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 1);

        // No entry was made, so a later object with good bytes decodes them.
        const auto png = plainPng (6, 12);
        // broken made no entry, so good decodes its own bytes; both objects count, making 2.
        cmn::ResourceImage good (id, png.data(), (int) png.size());
        EXPECT_TRUE (good.getImage().isValid());
        EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 2);
    }
    EXPECT_EQ (cmn::ResourceImage::getUserCount (id), 0);
}

TEST (ResourceImage, CopyOfARecordSharesTheImage)
{
    const auto png = plainPng (6, 12);
    cmn::ResourceImage source (990005, png.data(), (int) png.size());
    // ResourceImage cannot be copied, so copying goes through copyResourceImage, which gives the
    // copy the same image pointer and frame size.
    const auto copy = cmn::copyResourceImage (source);
    EXPECT_EQ (copy.id, 990005);
    EXPECT_EQ (copy.image, source.image);
    EXPECT_EQ (copy.frameWidth, 6);
    EXPECT_EQ (copy.frameHeight, 12);
    static_assert (! std::is_copy_constructible_v<cmn::ResourceImage>);
}
