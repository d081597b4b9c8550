/*
 * Turns images into PNG bytes, adds frame-size text chunks to a PNG, writes files and loads font
 * files for the asset tools. withFrameSize works on what pngBytes returns: it copies the PNG and
 * inserts two tEXt chunks, each with its own length and CRC, right after IHDR. Every failure
 * prints a line to stderr and ends the process with status 1, so a caller only ever gets a good
 * result back.
 */
#include "AssetIo.h"

#include <cstdlib>
#include <iostream>

namespace assets
{
namespace
{
// Bitwise CRC-32 as PNG chunks carry it, with the register inverted before and after. Because of
// that inversion, passing an earlier result as `crc` continues the checksum over more bytes.
uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is folded in only on those bits, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian (juce::MemoryOutputStream& out, uint32_t v)
{
    const uint8_t b[] = { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
    out.write (b, 4);
}

void appendTextChunk (juce::MemoryOutputStream& out, const juce::String& keyword)
{
    juce::MemoryBlock body ("tEXt", 4);
    body.append (keyword.toRawUTF8(), keyword.getNumBytesAsUTF8());
    body.append ("", 1); // the keyword's terminator, then an empty text
    // The length field counts only the data, not the four type bytes, while the CRC covers type
    // and data; that is why the type leads the body. For "frame_w=64" the body is 4 + 10 + 1 = 15
    // bytes, so the length field is 11.
    appendBigEndian (out, (uint32_t) body.getSize() - 4);
    out.write (body.getData(), body.getSize());
    appendBigEndian (out, crc32 (static_cast<const uint8_t*> (body.getData()), body.getSize()));
}
} // namespace

juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
    {
        std::cerr << "cannot encode PNG\n";
        std::exit (1);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock withFrameSize (const juce::MemoryBlock& png, int frameWidth, int frameHeight)
{
    // Signature (8 bytes), then IHDR: length 13, type, data, CRC.
    constexpr size_t ihdrEnd = 8 + 4 + 4 + 13 + 4;
    // The IHDR type sits at byte 12, after the 8-byte signature and IHDR's 4-byte length. ihdrEnd
    // is 33, where the first chunk after IHDR begins.
    if (png.getSize() < ihdrEnd || std::memcmp (static_cast<const char*> (png.getData()) + 12, "IHDR", 4) != 0)
    {
        std::cerr << "unexpected PNG layout\n";
        std::exit (1);
    }
    juce::MemoryOutputStream out;
    out.write (png.getData(), ihdrEnd);
    appendTextChunk (out, "frame_w=" + juce::String (frameWidth));
    appendTextChunk (out, "frame_h=" + juce::String (frameHeight));
    // The remaining chunks are copied unchanged, so both frame-size chunks come before the first
    // IDAT.
    out.write (static_cast<const char*> (png.getData()) + ihdrEnd, png.getSize() - ihdrEnd);
    return out.getMemoryBlock();
}

void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        std::exit (1);
    }
}

juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        std::exit (1);
    }
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (face == nullptr)
    {
        std::cerr << "not a font: " << file.getFullPathName() << "\n";
        std::exit (1);
    }
    return face;
}
} // namespace assets
