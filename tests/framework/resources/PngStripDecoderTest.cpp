/*
 * Checks cmn::PngStripDecoder against JUCE's own PNG loader. HandPng builds PNG files byte by
 * byte: it filters each row, deflates the rows with zlib and splits the result over IDAT chunks.
 * sameAsJuce decodes the same bytes both ways and compares every pixel row. The decoder must match
 * JUCE on embedded resources and on hand-made files of every filter type. It must return a null
 * image for anything it does not handle, such as other formats, damaged data or headers that
 * misstate the size, and it must stop when its cancel flag is set.
 */
#include <gtest/gtest.h>
#include "framework/resources/CommonResources.h"
#include "framework/resources/PngChunks.h"
#include "framework/resources/PngStripDecoder.h"

#include <zlib.h>

#include <functional>
#include <string>

namespace
{
using namespace pngchunks;

// Gives the four bytes most significant first, the byte order PNG header fields use; each cast
// keeps only the low 8 bits of its shift.
std::string bigEndian (juce::uint32 v)
{
    return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
}

/** A PNG written by hand: its header fields, the filtered rows deflated into `idatParts`
    chunks, optional chunks before the image data. */
struct HandPng
{
    // By default the image is 5 x 4, 8 bits per channel, colour type 6 (RGBA), not interlaced,
    // with the data in one IDAT chunk.
    juce::uint32 width = 5, height = 4;
    int depth = 8, colourType = 6, interlace = 0;
    std::vector<Bytes> before;
    int idatParts = 1;
    /** The filter type of row y (types 0 to 4 undo to the same pixels). */
    std::function<int (int)> filterOf = [] (int y) { return y % 5; };

    /** The unfiltered bytes of pixel (x, y), channel c: a pattern with every alpha present. */
    static juce::uint8 pixel (int x, int y, int c) { return (juce::uint8) (x * 37 + y * 91 + c * 53 + (x ^ y) * 11); }

    Bytes bytes() const
    {
        // Colour type 6 gets 4 bytes per pixel; every other type is written with 3 (RGB), whatever
        // the header claims.
        const int bpp = colourType == 6 ? 4 : 3;
        const auto rowBytes = (int) width * bpp;
        std::string raw;
        // prev starts as all zeros, which the PNG filters take as the row above the first row.
        std::vector<int> prev ((size_t) rowBytes, 0), row ((size_t) rowBytes);
        for (int y = 0; y < (int) height; ++y)
        {
            for (int i = 0; i < rowBytes; ++i)
                row[(size_t) i] = pixel (i / bpp, y, i % bpp);
            const auto type = filterOf (y);
            // Each scanline starts with its filter type byte.
            raw += (char) type;
            for (int i = 0; i < rowBytes; ++i)
            {
                // a is the same channel one pixel to the left, b the byte above and c the byte
                // above-left. Bytes beyond the left edge count as 0.
                const int a = i >= bpp ? row[(size_t) (i - bpp)] : 0, b = prev[(size_t) i], c = i >= bpp ? prev[(size_t) (i - bpp)] : 0;
                int predicted = 0;
                if (type == 1) predicted = a;
                if (type == 2) predicted = b;
                if (type == 3) predicted = (a + b) >> 1;
                if (type == 4)
                {
                    // Paeth picks whichever of a, b and c is nearest to a + b - c, with ties going
                    // to a, then b. For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5 and pc=0,
                    // so c is chosen.
                    const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                }
                // Stores the difference modulo 256; a decoder adds the same prediction back to
                // recover the byte.
                raw += (char) (juce::uint8) (row[(size_t) i] - predicted);
            }
            prev = row;
        }
        // compressBound gives a worst-case buffer size. compress then writes a zlib stream, as
        // IDAT requires, and stores the real length in packedSize for the resize.
        uLongf packedSize = compressBound ((uLong) raw.size());
        std::string packed (packedSize, '\0');
        compress (reinterpret_cast<Bytef*> (packed.data()), &packedSize, reinterpret_cast<const Bytef*> (raw.data()), (uLong) raw.size());
        packed.resize (packedSize);

        Bytes png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        const auto add = [&png] (const Bytes& c) { png.insert (png.end(), c.begin(), c.end()); };
        // The IHDR fields are width, height, bit depth, colour type, compression 0, filter 0 and
        // interlace.
        const auto header = bigEndian (width) + bigEndian (height) + std::string { (char) depth, (char) colourType, 0, 0, (char) interlace };
        add (chunk ("IHDR", header, 13));
        for (const auto& c : before)
            add (c);
        // Divides rounding up, so the pieces cover every byte. For example, 100 bytes in 7 parts
        // gives six pieces of 15 and one of 10. With little data there are fewer chunks: 10 bytes
        // in 7 parts gives five pieces of 2.
        const auto part = (packed.size() + (size_t) idatParts - 1) / (size_t) idatParts;
        for (size_t at = 0; at < packed.size(); at += part)
        {
            const auto piece = packed.substr (at, part);
            add (chunk ("IDAT", piece, (juce::uint32) piece.size()));
        }
        add (chunk ("IEND", {}, 0));
        return png;
    }
};

/** Both decoders' pixels compared: the same size, format and every pixel the same. */
::testing::AssertionResult sameAsJuce (const void* data, size_t size)
{
    const auto reference = juce::ImageFileFormat::loadFrom (data, size);
    const auto quick = cmn::PngStripDecoder::decode (data, size);
    if (! quick.isValid() || ! reference.isValid())
        return ::testing::AssertionFailure() << "quick valid " << quick.isValid() << ", JUCE valid " << reference.isValid();
    // Format and bounds must both match, so an RGB file has to come back in the same pixel format
    // from both decoders.
    if (quick.getFormat() != reference.getFormat() || quick.getBounds() != reference.getBounds())
        return ::testing::AssertionFailure() << "format or size differ";
    const juce::Image::BitmapData a (quick, juce::Image::BitmapData::readOnly), b (reference, juce::Image::BitmapData::readOnly);
    // Compares only width * pixelStride bytes per row, so any padding at the end of a line is
    // ignored.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PngStripDecoder, EveryEmbeddedPngDecodesToJucesPixels)
{
    // The film strips, the logo and the placeholders: every filter type occurs in the strips.
    for (const auto id : { 22, 23, 24, 25, 26, 27, 28, 29, 30, 35, 36, 64013, 64033 })
    {
        SCOPED_TRACE (id);
        // Only resources kept uncompressed are decoded, since a packed entry's stored bytes are
        // not a PNG file.
        ASSERT_EQ (cmn::getCommonResourceStoredSize (id), cmn::getCommonResourceSize (id)) << "stored plain";
        EXPECT_TRUE (sameAsJuce (cmn::getCommonResourceData (id), (size_t) cmn::getCommonResourceStoredSize (id)));
    }
}

TEST (PngStripDecoder, HandWrittenRowsOfEveryFilterAndLayout)
{
    struct Case { const char* what; HandPng png; };
    HandPng rgb;
    rgb.colourType = 2;
    HandPng split;
    split.idatParts = 7;
    split.height = 9;
    HandPng onePixel;
    onePixel.width = onePixel.height = 1;
    HandPng wide;
    wide.width = 300;
    wide.height = 10;
    // Reverses the filter order, so the first row (which has no row above) uses Paeth, and the
    // 1200-byte rows still see every type.
    wide.filterOf = [] (int y) { return 4 - y % 5; };

    for (const auto& c : { Case { "RGBA, filters 0 to 4", HandPng {} }, Case { "RGB", rgb },
                           Case { "image data split over 7 chunks", split }, Case { "1 x 1", onePixel },
                           Case { "300 wide", wide } })
    {
        const auto bytes = c.png.bytes();
        EXPECT_TRUE (sameAsJuce (bytes.data(), bytes.size())) << c.what;
    }
}

TEST (PngStripDecoder, LeavesEverythingElseToJucesLoader)
{
    const auto good = HandPng {}.bytes();
    // Confirms that the unchanged default file decodes, so each failure below comes from its one
    // change.
    ASSERT_TRUE (cmn::PngStripDecoder::decode (good.data(), good.size()).isValid());

    const auto with = [] (auto change)
    {
        HandPng png;
        change (png);
        return png.bytes();
    };
    auto badCrc = good;
    // The last 16 bytes are the IDAT's CRC and the IEND chunk, so this byte is inside the data and
    // the stored CRC no longer matches.
    badCrc[good.size() - 20] ^= 0x40; // inside the image data
    // No filter type 5 exists; every other row uses type 0.
    auto badFilter = with ([] (HandPng& p) { p.filterOf = [] (int y) { return y == 2 ? 5 : 0; }; });
    // The header rewritten to claim another size (its checksum mended) over the same data.
    const auto claiming = [&good] (juce::uint32 w, juce::uint32 h)
    {
        auto png = good;
        // File bytes 24 to 28 (after the 8-byte signature, the chunk length and type, then width
        // and height) hold depth, colour type, compression, filter and interlace; they are kept as
        // they were.
        const auto fields = bigEndian (w) + bigEndian (h) + std::string (png.begin() + 24, png.begin() + 29);
        const auto header = chunk ("IHDR", fields, 13);
        // The rebuilt IHDR (4 + 4 + 13 + 4 = 25 bytes) overwrites the old one at offset 8; it has
        // the same length, so the rest of the file stays in place.
        std::copy (header.begin(), header.end(), png.begin() + 8);
        return png;
    };

    struct Case { const char* what; Bytes bytes; };
    const Case cases[] = {
        { "grey", with ([] (HandPng& p) { p.colourType = 0; }) },
        { "16 bits per channel", with ([] (HandPng& p) { p.depth = 16; }) },
        { "interlaced", with ([] (HandPng& p) { p.interlace = 1; }) },
        { "a transparency chunk", with ([] (HandPng& p) { p.colourType = 2; p.before.push_back (chunk ("tRNS", std::string (6, '\0'), 6)); }) },
        { "a corrupt checksum", badCrc },
        { "an unknown filter type", badFilter },
        { "10^10 pixels", claiming (100000, 100000) },
        { "fewer rows than the header says", claiming (5, 5) },
        { "shorter rows than the header says", claiming (6, 4) },
        { "cut in the image data", Bytes (good.begin(), good.end() - 30) },
        { "cut in the header", Bytes (good.begin(), good.begin() + 20) },
        { "JPEG bytes", Bytes { 0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F' } },
        { "nothing", Bytes {} },
    };
    for (const auto& c : cases)
    {
        // In a block of exactly their size, so that ASan sees a read past the end.
        juce::HeapBlock<juce::uint8> exact (juce::jmax<size_t> (1, c.bytes.size()));
        std::copy (c.bytes.begin(), c.bytes.end(), exact.get());
        // For each of these inputs the decoder must return no image at all.
        EXPECT_TRUE (cmn::PngStripDecoder::decode (exact.get(), c.bytes.size()).isNull()) << c.what;
    }
}

TEST (PngStripDecoder, StopsBetweenRowsOnceCancelled)
{
    const auto* strip = cmn::getCommonResourceData (22);
    const auto size = (size_t) cmn::getCommonResourceStoredSize (22);
    // With the flag set before the call, decode returns null and wasCancelled reports it; once the
    // flag is cleared, the same bytes decode.
    std::atomic<bool> cancel { true };
    EXPECT_TRUE (cmn::PngStripDecoder::decode (strip, size, &cancel).isNull());
    EXPECT_TRUE (cmn::PngStripDecoder::wasCancelled (&cancel));
    cancel = false;
    EXPECT_TRUE (cmn::PngStripDecoder::decode (strip, size, &cancel).isValid());
}
