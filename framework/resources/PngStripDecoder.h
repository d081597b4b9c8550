#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace cmn
{
/** A quick decoder for the PNGs the film strips are made of: 8-bit RGBA or RGB, not interlaced.
    It inflates straight into the image's rows and gives the same pixels as JUCE's PNG loader
    (premultiplied ARGB, or RGB), at a fraction of the time: no intermediate copy of the
    whole image, no per-row callbacks.

    Anything else (other colour types or depths, interlacing, transparency chunks, a bad
    checksum, truncated or inconsistent data) gives a null image, and the caller falls back
    to JUCE's loader, so what that loader accepts or rejects stays as it was. Thread-safe.
*/
struct PngStripDecoder
{
    /** `cancel`, when given, is polled between rows: once true, the decode stops with a null
        image (and `wasCancelled` tells it from undecodable bytes). */
    static juce::Image decode (const void* data, size_t size, const std::atomic<bool>* cancel = nullptr);

    static bool wasCancelled (const std::atomic<bool>* cancel) noexcept { return cancel != nullptr && cancel->load(); }

    /** Images above this many pixels are left to JUCE's loader. */
    static constexpr juce::int64 maxPixels = (juce::int64) 1 << 26;
};
} // namespace cmn
