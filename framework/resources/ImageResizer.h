#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** High-quality resampling of 8-bit images: a separable Lanczos (three lobes), whose kernel
    widens by the ratio when shrinking so that it also filters out what the smaller grid cannot
    hold. Channels are resampled in their stored order, results rounded and clamped to 0..255.

    Uses heap scratch memory: not for the audio thread.
*/
class ImageResizer
{
public:
    /** One image plane: `channels` interleaved bytes per pixel, rows `lineStride` bytes apart. */
    struct Plane
    {
        juce::uint8* data = nullptr;
        int width = 0;
        int height = 0;
        int lineStride = 0;
    };

    /** Resamples src into dst (both with `channels` of 1, 3 or 4 bytes per pixel). When
        alphaIndex names a channel, the pixels are premultiplied: no other channel of a result
        pixel exceeds its alpha, which the kernel's ringing could otherwise break.
        False, with dst untouched, for an empty plane or another channel count. */
    static bool resize (const Plane& src, const Plane& dst, int channels, int alphaIndex = -1);

    static constexpr int lobes = 3;
};

/** The image resampled in high quality to the size, in the same pixel format (premultiplied
    ARGB, RGB or single-channel). Null for a size of 0 or less, or any other format. */
juce::Image resizeImageHighQuality (const juce::Image& image, int newWidth, int newHeight);
} // namespace cmn
