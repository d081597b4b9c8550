/*
 * Resamples 8-bit interleaved pixel planes with a separable Lanczos filter. makeTaps works out,
 * for each axis, every output pixel's run of source pixels and its normalised weights. resizeWith
 * runs the vertical pass for one output row into a float row as wide as the source. filterRow then
 * applies the horizontal taps, rounds the sums to bytes and, for premultiplied pixels, caps each
 * colour at its alpha. resize checks a pair of planes and picks the instantiation for the channel
 * count, and resizeImageHighQuality wraps juce::Image data in planes through BitmapData.
 */
#include "framework/resources/ImageResizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cmn
{
namespace
{
/** The taps of one axis: for output i, weights of the contiguous sources first[i] .. first[i]
    + count[i] - 1. Taps that fall outside the image are folded onto the edge pixel, so a flat
    image stays flat up to the border. */
struct AxisTaps
{
    // The first source pixel of each output pixel along the axis, already clamped into the image,
    // so reads never start outside it.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // stride maxTaps per output
    int maxTaps = 0;
};

// The kernel sinc(x) * sinc(x / lobes) with the sines written out. At x = 0 the formula would
// divide by zero, so it returns the limit 1, and it returns 0 from lobes outward.
double lanczos (double x)
{
    x = std::abs (x);
    if (x < 1.0e-9)
        return 1.0;
    if (x >= ImageResizer::lobes)
        return 0.0;
    const auto px = juce::MathConstants<double>::pi * x;
    return ImageResizer::lobes * std::sin (px) * std::sin (px / ImageResizer::lobes) / (px * px);
}

AxisTaps makeTaps (int inSize, int outSize)
{
    const double scale = (double) inSize / (double) outSize;
    const double stretch = std::max (scale, 1.0); // widen the kernel when shrinking
    const double support = ImageResizer::lobes * stretch;

    AxisTaps taps;
    taps.maxTaps = std::min (inSize, (int) std::ceil (2.0 * support) + 2);
    taps.first.resize ((size_t) outSize);
    taps.count.resize ((size_t) outSize);
    taps.weights.assign ((size_t) outSize * (size_t) taps.maxTaps, 0.0f);

    std::vector<double> w ((size_t) taps.maxTaps);
    for (int i = 0; i < outSize; ++i)
    {
        // Maps pixel centres, not edges: shrinking 100 to 50 (scale 2) puts output 0 at source
        // 0.5, halfway between the first two pixels.
        const double centre = (i + 0.5) * scale - 0.5;
        // With that scale, stretch is 2 and support 6, so output 0 spans lo = -5 to hi = 6.
        // Clamping gives first 0 and count 7, and the five taps below 0 all add to slot 0.
        const int lo = (int) std::ceil (centre - support);
        const int hi = (int) std::floor (centre + support);
        const int first = std::clamp (lo, 0, inSize - 1);
        const int last = std::clamp (hi, 0, inSize - 1);
        const int count = std::min (last - first + 1, taps.maxTaps);

        std::fill (w.begin(), w.end(), 0.0);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
        {
            const auto weight = lanczos ((j - centre) / stretch);
            const int slot = std::clamp (j, first, first + count - 1) - first;
            w[(size_t) slot] += weight;
            sum += weight;
        }
        if (std::abs (sum) < 1.0e-12)
        {
            // Cannot happen for a sane ratio, but never divide by it: take the nearest pixel.
            std::fill (w.begin(), w.end(), 0.0);
            w[(size_t) std::clamp ((int) std::lround (centre) - first, 0, count - 1)] = 1.0;
            sum = 1.0;
        }

        taps.first[(size_t) i] = first;
        taps.count[(size_t) i] = count;
        // Dividing by the sum makes each output's weights add up to 1, so a flat input stays flat
        // even though the kernel has negative lobes.
        for (int k = 0; k < count; ++k)
            taps.weights[(size_t) i * (size_t) taps.maxTaps + (size_t) k] = (float) (w[(size_t) k] / sum);
    }
    return taps;
}

inline juce::uint8 toByte (float v)
{
    // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128, and a negative
    // ringing value such as -3 clamps to 0.
    return (juce::uint8) (std::clamp (v, 0.0f, 255.0f) + 0.5f);
}

/** One output row from one row of vertically filtered floats. */
template <int channels>
void filterRow (const float* in, juce::uint8* out, const AxisTaps& taps, int outWidth, int alphaIndex)
{
    for (int x = 0; x < outWidth; ++x)
    {
        const auto* w = taps.weights.data() + (size_t) x * (size_t) taps.maxTaps;
        const auto* src = in + (size_t) taps.first[(size_t) x] * channels;
        const int count = taps.count[(size_t) x];

        float sum[channels] = {};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < channels; ++c)
                sum[c] += w[k] * src[k * channels + c];

        auto* px = out + (size_t) x * channels;
        for (int c = 0; c < channels; ++c)
            px[c] = toByte (sum[c]);

        // Ringing can push a colour above its alpha, which premultiplied pixels cannot hold, so
        // each channel is capped at the pixel's alpha; the min leaves the alpha channel itself
        // unchanged.
        if constexpr (channels == 4)
        {
            if (alphaIndex >= 0)
            {
                const auto alpha = px[alphaIndex];
                for (int c = 0; c < channels; ++c)
                    px[c] = std::min (px[c], alpha);
            }
        }
    }
}

template <int channels>
void resizeWith (const ImageResizer::Plane& src, const ImageResizer::Plane& dst, int alphaIndex)
{
    const auto vertical = makeTaps (src.height, dst.height);
    const auto horizontal = makeTaps (src.width, dst.width);
    const auto rowLength = (size_t) src.width * channels;
    std::vector<float> row (rowLength);

    for (int y = 0; y < dst.height; ++y)
    {
        // Each output row accumulates from zero; without this reset the previous row's sums would
        // add into the next row.
        std::fill (row.begin(), row.end(), 0.0f);
        const auto* w = vertical.weights.data() + (size_t) y * (size_t) vertical.maxTaps;
        const int first = vertical.first[(size_t) y];
        for (int k = 0; k < vertical.count[(size_t) y]; ++k)
        {
            const auto* line = src.data + (size_t) (first + k) * (size_t) src.lineStride;
            const float weight = w[k];
            float* acc = row.data();
            for (size_t i = 0; i < rowLength; ++i)
                acc[i] += weight * (float) line[i];
        }
        filterRow<channels> (row.data(), dst.data + (size_t) y * (size_t) dst.lineStride, horizontal, dst.width,
                             alphaIndex);
    }
}

// Bytes per pixel for the formats resize handles; 0 makes the caller return a null image.
int channelsOf (juce::Image::PixelFormat format)
{
    switch (format)
    {
        case juce::Image::ARGB:          return 4;
        case juce::Image::RGB:           return 3;
        case juce::Image::SingleChannel: return 1;
        case juce::Image::UnknownFormat:
        default:                         return 0;
    }
}
} // namespace

bool ImageResizer::resize (const Plane& src, const Plane& dst, int channels, int alphaIndex)
{
    if (src.data == nullptr || dst.data == nullptr || src.width <= 0 || src.height <= 0 || dst.width <= 0
        || dst.height <= 0)
        return false;

    switch (channels)
    {
        // Only the 4-channel path can hold alpha, so alphaIndex is dropped for 1 and 3 channels.
        case 1: resizeWith<1> (src, dst, -1); return true;
        case 3: resizeWith<3> (src, dst, -1); return true;
        case 4: resizeWith<4> (src, dst, alphaIndex); return true;
        default: return false;
    }
}

juce::Image resizeImageHighQuality (const juce::Image& image, int newWidth, int newHeight)
{
    // JUCE cannot make an empty image, and a zero size has nothing to resample into.
    if (newWidth <= 0 || newHeight <= 0 || ! image.isValid())
        return {};

    const auto format = image.getFormat();
    const auto channels = channelsOf (format);
    if (channels == 0)
        return {};

    juce::Image result (format, newWidth, newHeight, true);
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // The planes assume pixels packed at exactly channels bytes each; a bitmap with any other
    // pixel stride gives a null image rather than being misread.
    if (in.pixelStride != channels || out.pixelStride != channels)
        return {};

    const ImageResizer::Plane src { in.data, in.width, in.height, in.lineStride };
    const ImageResizer::Plane dst { out.data, out.width, out.height, out.lineStride };
    // Only ARGB is premultiplied, so only ARGB gets the alpha cap, and JUCE's own alpha index is
    // used rather than a fixed byte position.
    const int alphaIndex = format == juce::Image::ARGB ? (int) juce::PixelARGB::indexA : -1;
    if (! ImageResizer::resize (src, dst, channels, alphaIndex))
        return {};
    return result;
}
} // namespace cmn
