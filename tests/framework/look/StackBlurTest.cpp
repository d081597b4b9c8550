/*
 * Checks cmn::stackBlur against a slow reference. Random single-channel planes are turned into
 * images, blurred in place, read back and compared pixel for pixel with a direct triangular-kernel
 * convolution. Plane stores rows first, so every helper indexes it as [y][x]. The other tests pin
 * the radius clamp to 1..254, and show that a constant image stays constant while ARGB and null
 * images are left alone.
 */
#include <gtest/gtest.h>

#include "framework/look/StackBlur.h"

#include <vector>

namespace
{
using Plane = std::vector<std::vector<int>>; // [y][x]

Plane randomPlane (int width, int height, juce::Random& random)
{
    // Builds height rows of width values, each a byte value 0..255 drawn from the shared
    // generator. The values therefore depend on the order in which the cases call it.
    Plane plane ((size_t) height, std::vector<int> ((size_t) width));
    for (auto& row : plane)
        for (auto& v : row)
            v = random.nextInt (256);
    return plane;
}

juce::Image toImage (const Plane& plane)
{
    const int height = (int) plane.size();
    // plane.front() needs at least one row; every case has a height of 1 or more.
    const int width = (int) plane.front().size();
    // A SingleChannel image holds one byte per pixel, so each plane value is written through a
    // uint8 pointer and must lie in 0..255.
    juce::Image image (juce::Image::SingleChannel, width, height, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) plane[(size_t) y][(size_t) x];
    return image;
}

Plane toPlane (const juce::Image& image)
{
    Plane plane ((size_t) image.getHeight(), std::vector<int> ((size_t) image.getWidth()));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            plane[(size_t) y][(size_t) x] = *data.getPixelPointer (x, y);
    return plane;
}

/** Triangular kernel 1..r+1..1 over clamped (repeated-edge) neighbours, truncated, along x then y. */
Plane referenceBlur (Plane plane, int r)
{
    const int height = (int) plane.size();
    const int width = (int) plane.front().size();
    // The weights run 1, 2, ..., r+1, ..., 2, 1 and sum to (r+1)^2. For r = 2 they are 1 2 3 2 1,
    // which total 9.
    const long long divisor = (long long) (r + 1) * (r + 1);
    // at reads the value at a position along the line and store writes a result back, so the same
    // lambda serves both rows and columns.
    auto blur1d = [&] (auto&& at, int n, auto&& store)
    {
        std::vector<int> out ((size_t) n);
        for (int p = 0; p < n; ++p)
        {
            long long sum = 0;
            for (int j = -r; j <= r; ++j)
                sum += (long long) (r + 1 - std::abs (j)) * at (juce::jlimit (0, n - 1, p + j));
            // Integer division truncates, so a sum of 17 over a divisor of 9 gives 1, not 2.
            out[(size_t) p] = (int) (sum / divisor);
        }
        // Results are buffered in out and stored only once the whole line is done, so later taps
        // still read unblurred neighbours.
        for (int p = 0; p < n; ++p)
            store (p, out[(size_t) p]);
    };
    for (int y = 0; y < height; ++y)
        blur1d ([&] (int x) { return plane[(size_t) y][(size_t) x]; }, width,
                [&] (int x, int v) { plane[(size_t) y][(size_t) x] = v; });
    // The vertical pass reads the horizontally blurred plane, so the two passes compose into a
    // separable 2-D kernel with truncation after each pass.
    for (int x = 0; x < width; ++x)
        blur1d ([&] (int y) { return plane[(size_t) y][(size_t) x]; }, height,
                [&] (int y, int v) { plane[(size_t) y][(size_t) x] = v; });
    return plane;
}
} // namespace

TEST (StackBlur, EqualsATriangularKernelWithRepeatedEdgesAndTruncation)
{
    struct Case { int radius, width, height; };
    // The cases cover small radii, a radius at the 254 limit on a tall narrow image, and a single
    // column and a single row, where one pass sees only the repeated edge pixel.
    const Case cases[] = { { 1, 17, 13 }, { 2, 31, 7 }, { 7, 40, 25 }, { 254, 23, 300 }, { 7, 1, 9 }, { 2, 9, 1 } };

    // A fixed seed makes every run, and so every failure, reproducible.
    juce::Random random (0x5eed);
    for (const auto& c : cases)
    {
        const auto input = randomPlane (c.width, c.height, random);
        auto image = toImage (input);
        cmn::stackBlur (image, c.radius);
        EXPECT_EQ (toPlane (image), referenceBlur (input, c.radius))
            << "radius " << c.radius << ", " << c.width << " x " << c.height;
    }
}

TEST (StackBlur, ClampsTheRadiusTo1Through254)
{
    struct Case { int asked, blurredAs; };
    // Radii of 0 and below are expected to blur as 1, and radii of 255 and above as 254.
    const Case cases[] = { { 0, 1 }, { -5, 1 }, { 300, 254 }, { 255, 254 } };

    juce::Random random (7);
    // One input is reused for every case, so the comparisons differ only in the radius asked for.
    const auto input = randomPlane (20, 300, random);
    for (const auto& c : cases)
    {
        auto image = toImage (input);
        cmn::stackBlur (image, c.asked);
        EXPECT_EQ (toPlane (image), referenceBlur (input, c.blurredAs)) << "radius " << c.asked;
    }
}

TEST (StackBlur, ConstantImagesStayConstantAndOtherFormatsAreUntouched)
{
    juce::Image flat (juce::Image::SingleChannel, 30, 20, true);
    // Filling a SingleChannel image with white sets every byte to 255, which reads back as the
    // alpha checked below.
    flat.clear (flat.getBounds(), juce::Colours::white);
    cmn::stackBlur (flat, 9);
    // The corners are checked because the repeated-edge rule must give back the same constant
    // there as in the middle.
    EXPECT_EQ (flat.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (flat.getPixelAt (29, 19).getAlpha(), 255);

    juce::Image argb (juce::Image::ARGB, 8, 8, true);
    argb.setPixelAt (4, 4, juce::Colours::red);
    cmn::stackBlur (argb, 3);
    // The red pixel and its empty neighbour keep their exact values, so the ARGB image was not
    // blurred at all.
    EXPECT_EQ (argb.getPixelAt (4, 4), juce::Colours::red);
    EXPECT_EQ (argb.getPixelAt (3, 4).getARGB(), 0u);

    juce::Image none;
    // A default-constructed image is null and has no pixel data.
    cmn::stackBlur (none, 3); // must not crash
}
