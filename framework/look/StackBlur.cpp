#include "framework/look/StackBlur.h"

#include <algorithm>
#include <vector>

namespace cmn
{
namespace
{
constexpr int maxRadius = 254;

/** Scratch lines of one blur call, allocated once: the ring of 2r + 1 lines, the three
    accumulators and one output line, each as long as the longer image side. */
struct BlurLines
{
    BlurLines (int radius, int lineLength)
        : stride ((size_t) lineLength),
          storage ((size_t) (2 * radius + 1 + 4) * stride, 0.0f)
    {
    }

    float* ring (int index) noexcept { return storage.data() + (size_t) index * stride; }
    float* accumulator (int which) noexcept { return ring (ringSize() + which); }
    int ringSize() const noexcept { return (int) (storage.size() / stride) - 4; }

    size_t stride;
    std::vector<float> storage;
};

inline void add (float* dst, const float* src, int len) noexcept
{
    for (int j = 0; j < len; ++j)
        dst[j] += src[j];
}

inline void subtract (float* dst, const float* src, int len) noexcept
{
    for (int j = 0; j < len; ++j)
        dst[j] -= src[j];
}

/** One direction of the blur over n positions of lines of len values. readLine and writeLine
    move one line between the image and a float buffer. Lines beyond either end repeat the
    edge line. */
template <typename ReadLine, typename WriteLine>
void blurPass (int n, int len, int r, BlurLines& lines, ReadLine&& readLine, WriteLine&& writeLine)
{
    const int ringSize = 2 * r + 1;
    float* sum = lines.accumulator (0);
    float* sumIn = lines.accumulator (1);
    float* sumOut = lines.accumulator (2);
    float* out = lines.accumulator (3);
    std::fill (sum, sum + len, 0.0f);
    std::fill (sumIn, sumIn + len, 0.0f);
    std::fill (sumOut, sumOut + len, 0.0f);

    readLine (0, lines.ring (0));
    for (int i = 0; i <= r; ++i)
    {
        float* slot = lines.ring (i);
        if (i > 0)
            std::copy (lines.ring (0), lines.ring (0) + len, slot);
        add (sumOut, slot, len);
        const float weight = (float) (i + 1);
        for (int j = 0; j < len; ++j)
            sum[j] += slot[j] * weight;
    }
    for (int k = 1; k <= r; ++k)
    {
        float* slot = lines.ring (r + k);
        readLine (std::min (k, n - 1), slot);
        add (sumIn, slot, len);
        const float weight = (float) (r + 1 - k);
        for (int j = 0; j < len; ++j)
            sum[j] += slot[j] * weight;
    }

    // The sums are whole numbers below 2^24, so they are exact in floats, and a correctly
    // rounded division by (r + 1)^2 never rounds up to the next whole number: truncation
    // gives the exact integer quotient.
    const float divisor = (float) ((r + 1) * (r + 1));
    int sp = 0;
    for (int p = 0; p < n; ++p)
    {
        for (int j = 0; j < len; ++j)
            out[j] = (float) (int) (sum[j] / divisor);
        writeLine (p, out);
        if (p == n - 1)
            break; // the updates below only prepare a next position

        subtract (sum, sumOut, len);
        float* leaving = lines.ring (sp);
        subtract (sumOut, leaving, len);
        readLine (std::min (p + r + 1, n - 1), leaving);
        add (sumIn, leaving, len);
        sp = (sp + 1) % ringSize;
        add (sum, sumIn, len);
        const float* turning = lines.ring ((sp + r) % ringSize);
        add (sumOut, turning, len);
        subtract (sumIn, turning, len);
    }
}
} // namespace

void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;

    const int r = juce::jlimit (1, maxRadius, radius);
    const int width = image.getWidth();
    const int height = image.getHeight();
    BlurLines lines (r, std::max (width, height));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // Along x: a line is one column, so every row advances together.
    blurPass (width, height, r, lines,
              [&] (int x, float* dst)
              {
                  for (int y = 0; y < height; ++y)
                      dst[y] = (float) data.getLinePointer (y)[x * data.pixelStride];
              },
              [&] (int x, const float* src)
              {
                  for (int y = 0; y < height; ++y)
                      data.getLinePointer (y)[x * data.pixelStride] = (juce::uint8) src[y];
              });

    // Along y: a line is one row.
    blurPass (height, width, r, lines,
              [&] (int y, float* dst)
              {
                  const auto* row = data.getLinePointer (y);
                  for (int x = 0; x < width; ++x)
                      dst[x] = (float) row[x * data.pixelStride];
              },
              [&] (int y, const float* src)
              {
                  auto* row = data.getLinePointer (y);
                  for (int x = 0; x < width; ++x)
                      row[x * data.pixelStride] = (juce::uint8) src[x];
              });
}

} // namespace cmn
