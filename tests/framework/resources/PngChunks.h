#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** PNG bytes with text chunks placed by hand: film strips that name their frame size. */
namespace pngchunks
{
using Bytes = std::vector<juce::uint8>;

inline void appendBigEndian32 (Bytes& out, juce::uint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((juce::uint8) (v >> shift));
}

/** A PNG chunk: length, type, data and a CRC (which the reader does not check, but JUCE's
    decoder should not choke on either). */
inline Bytes chunk (const char* type, const std::string& data, juce::uint32 length)
{
    Bytes out;
    appendBigEndian32 (out, length);
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());

    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 4; i < out.size(); ++i)
    {
        crc ^= out[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    appendBigEndian32 (out, crc ^ 0xffffffffu);
    return out;
}

inline Bytes textChunk (const std::string& keyword)
{
    const auto data = keyword + std::string (1, '\0');
    return chunk ("tEXt", data, (juce::uint32) data.size());
}

/** The image as PNG bytes with "frame_w" and "frame_h" chunks ahead of its data. */
inline Bytes pngWithFrameSize (const juce::Image& image, int frameWidth, int frameHeight)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* p = static_cast<const juce::uint8*> (out.getData());
    Bytes png (p, p + out.getDataSize());
    constexpr size_t afterHeader = 8 + 8 + 13 + 4; // signature, then the IHDR chunk
    for (const auto& c : { textChunk ("frame_h=" + std::to_string (frameHeight)),
                           textChunk ("frame_w=" + std::to_string (frameWidth)) })
        png.insert (png.begin() + (ptrdiff_t) afterHeader, c.begin(), c.end());
    return png;
}
} // namespace pngchunks
