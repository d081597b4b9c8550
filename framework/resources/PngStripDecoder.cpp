#include "framework/resources/PngStripDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace cmn
{
namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

/** The Paeth predictor without branches on the data: the nearest of left, above and upper
    left to left + above - upper left, in that order of preference on ties. */
inline int paeth (int a, int b, int c) noexcept
{
    const auto pa = std::abs (b - c), pb = std::abs (a - c), pc = std::abs (a + b - 2 * c);
    const auto nearerAOrB = pb < pa ? b : a;
    return std::min (pa, pb) <= pc ? nearerAOrB : c;
}

/** Undoes one row's filter in place; `prev` is the previous row unfiltered (zeros for the
    first). Bytes per pixel are fixed per instance so that the channels run side by side.
    False for an unknown filter type. */
template <size_t bpp>
bool unfilterRow (int type, juce::uint8* row, const juce::uint8* prev, size_t length) noexcept
{
    switch (type)
    {
        case 0: return true;
        case 1:
            for (size_t i = bpp; i < length; i += bpp)
                for (size_t k = 0; k < bpp; ++k)
                    row[i + k] = (juce::uint8) (row[i + k] + row[i + k - bpp]);
            return true;
        case 2:
            for (size_t i = 0; i < length; ++i)
                row[i] = (juce::uint8) (row[i] + prev[i]);
            return true;
        case 3:
            for (size_t k = 0; k < bpp; ++k)
                row[k] = (juce::uint8) (row[k] + (prev[k] >> 1));
            for (size_t i = bpp; i < length; i += bpp)
                for (size_t k = 0; k < bpp; ++k)
                    row[i + k] = (juce::uint8) (row[i + k] + (((int) row[i + k - bpp] + (int) prev[i + k]) >> 1));
            return true;
        case 4:
            for (size_t k = 0; k < bpp; ++k)
                row[k] = (juce::uint8) (row[k] + prev[k]);
            for (size_t i = bpp; i < length; i += bpp)
                for (size_t k = 0; k < bpp; ++k)
                    row[i + k] = (juce::uint8) (row[i + k] + paeth (row[i + k - bpp], prev[i + k], prev[i + k - bpp]));
            return true;
        default: return false;
    }
}

/** JUCE's premultiplication (c * a + 127) >> 8, which leaves c alone at full alpha; an alpha
    of 255 multiplies by 256 instead, so there is no branch. */
inline juce::uint8 premultiplied (juce::uint32 c, juce::uint32 a) noexcept
{
    const auto m = a + (a == 255 ? 1u : 0u);
    return (juce::uint8) ((c * m + 0x7f) >> 8);
}

/** The image data of a PNG, chunk by chunk, with every chunk's checksum verified. */
struct ChunkReader
{
    const juce::uint8* bytes;
    size_t size;
    size_t pos = 8;

    /** The next chunk, or false at the end or on a malformed or corrupt chunk. */
    bool next (const char*& type, const juce::uint8*& body, juce::uint32& length)
    {
        if (size - pos < 12)
            return false;
        length = bigEndian32 (bytes + pos);
        if ((juce::uint64) length + 12 > size - pos)
            return false;
        type = reinterpret_cast<const char*> (bytes + pos + 4);
        body = bytes + pos + 8;
        const auto crc = crc32 (crc32 (0, nullptr, 0), bytes + pos + 4, (uInt) length + 4);
        if (crc != bigEndian32 (body + length))
            return false;
        pos += (size_t) length + 12;
        return true;
    }
};

struct Inflater
{
    Inflater() { ok = inflateInit (&stream) == Z_OK; }
    ~Inflater()
    {
        if (ok)
            inflateEnd (&stream);
    }
    z_stream stream {};
    bool ok = false;
};
} // namespace

juce::Image PngStripDecoder::decode (const void* data, size_t size, const std::atomic<bool>* cancel)
{
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size < 8 + 25 || std::memcmp (bytes, signature, 8) != 0)
        return {};

    ChunkReader chunks { bytes, size };
    const char* type = nullptr;
    const juce::uint8* body = nullptr;
    juce::uint32 length = 0;
    if (! chunks.next (type, body, length) || std::memcmp (type, "IHDR", 4) != 0 || length != 13)
        return {};

    const auto width = bigEndian32 (body), height = bigEndian32 (body + 4);
    const auto depth = body[8], colourType = body[9];
    const bool hasAlpha = colourType == 6;
    if (depth != 8 || (colourType != 6 && colourType != 2) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return {};
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff
        || (juce::int64) width * (juce::int64) height > maxPixels)
        return {};

    // Up to the first image data: a transparency chunk would need the colour key, left to JUCE.
    for (;;)
    {
        if (! chunks.next (type, body, length))
            return {};
        if (std::memcmp (type, "tRNS", 4) == 0)
            return {};
        if (std::memcmp (type, "IDAT", 4) == 0)
            break;
    }

    Inflater inflater;
    if (! inflater.ok)
        return {};
    auto& z = inflater.stream;
    z.next_in = const_cast<Bytef*> (body);
    z.avail_in = length;

    const size_t bpp = hasAlpha ? 4 : 3;
    const size_t rowBytes = (size_t) width * bpp;
    std::vector<juce::uint8> rows (2 * (rowBytes + 1), 0);
    auto* current = rows.data();
    auto* previous = rows.data() + rowBytes + 1;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
    if (image.hasAlphaChannel() != hasAlpha)
        return {};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < (int) height; ++y)
    {
        if ((y & 63) == 0 && wasCancelled (cancel))
            return {};
        // One filter byte and one row of pixel bytes, across image data chunks.
        z.next_out = current;
        z.avail_out = (uInt) rowBytes + 1;
        while (z.avail_out > 0)
        {
            if (z.avail_in == 0)
            {
                if (! chunks.next (type, body, length) || std::memcmp (type, "IDAT", 4) != 0)
                    return {};
                z.next_in = const_cast<Bytef*> (body);
                z.avail_in = length;
                continue;
            }
            const auto result = inflate (&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END && z.avail_out > 0)
                return {};
            if (result != Z_OK && result != Z_STREAM_END)
                return {};
        }

        auto* filtered = current + 1;
        const bool known = hasAlpha ? unfilterRow<4> (current[0], filtered, previous + 1, rowBytes)
                                    : unfilterRow<3> (current[0], filtered, previous + 1, rowBytes);
        if (! known)
            return {};

        auto* dest = pixels.getLinePointer (y);
        const auto* src = filtered;
        if (hasAlpha)
        {
            for (juce::uint32 x = 0; x < width; ++x, dest += pixels.pixelStride, src += 4)
            {
                const juce::uint32 a = src[3];
                reinterpret_cast<juce::PixelARGB*> (dest)->setARGB ((juce::uint8) a, premultiplied (src[0], a),
                                                                    premultiplied (src[1], a), premultiplied (src[2], a));
            }
        }
        else
        {
            for (juce::uint32 x = 0; x < width; ++x, dest += pixels.pixelStride, src += 3)
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
        }
        std::swap (current, previous);
    }
    return image;
}
} // namespace cmn
