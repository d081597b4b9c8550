/*
 * Checks cmn::resizeImageHighQuality. It must keep the pixel format and requested size, reproduce
 * flat colours within one step per byte and average fine detail evenly. It must also keep a
 * shape's centre in proportion and keep premultiplied colour at or below alpha despite kernel
 * overshoot. For empty sizes, a null image or an unknown pixel format it must return an invalid
 * image. Helpers build flat images, measure alpha-weighted centres and fake pixel data that
 * reports an unknown format.
 */
#include <gtest/gtest.h>
#include "framework/resources/ImageResizer.h"

namespace
{
juce::Image flatImage (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    // Made uninitialised, then cleared over its full bounds, so every pixel holds the colour in
    // the format's own byte layout.
    juce::Image image (format, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

/** Alpha-weighted centre of an image's opaque content. */
juce::Point<double> centreOfMass (const juce::Image& image)
{
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Alpha alone weights each pixel, taken at its centre (+0.5), so the result is in the
            // same continuous coordinates the scaling maps.
            const auto a = image.getPixelAt (x, y).getAlpha();
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    return { sx / sum, sy / sum };
}

/** An image that reports a pixel format the resizer does not know. */
class UnknownFormatPixels : public juce::ImagePixelData
{
public:
    // Reports 8x8 pixels in UnknownFormat. It offers no drawing context, so it can only be reached
    // through bitmap data.
    UnknownFormatPixels() : juce::ImagePixelData (juce::Image::UnknownFormat, 8, 8) {}
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return {}; }
    void initialiseBitmapData (juce::Image::BitmapData& data, int, int, juce::Image::BitmapData::ReadWriteMode) override
    {
        // Every request is pointed at one zeroed buffer: 8 rows of 16 bytes fill the 128 bytes.
        data.data = bytes;
        data.pixelStride = 2;
        data.lineStride = 16;
        data.pixelFormat = juce::Image::UnknownFormat;
    }
    // A clone is a fresh instance with its own zeroed buffer.
    juce::ImagePixelData::Ptr clone() override { return new UnknownFormatPixels(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::uint8 bytes[128] {};
};
} // namespace

TEST (ImageResizer, KeepsFormatAndFlatImagesStayFlat)
{
    struct Case { juce::Image::PixelFormat format; int w, h, newW, newH; };
    // The cases cover shrinking and enlarging, an unchanged size, and unequal axis factors such as
    // 64 to 7 wide and 64 to 200 tall. One case collapses to 1x1.
    const Case cases[] = {
        { juce::Image::ARGB, 132, 132, 66, 66 },
        { juce::Image::ARGB, 40, 30, 97, 71 },
        { juce::Image::RGB, 200, 50, 83, 21 },
        { juce::Image::RGB, 10, 10, 10, 10 },
        { juce::Image::SingleChannel, 64, 64, 7, 200 },
        { juce::Image::SingleChannel, 3, 2, 1, 1 },
    };
    const auto colour = juce::Colour (0xc8501eb4); // premultiplied below its alpha in ARGB
    for (const auto& c : cases)
    {
        const auto source = flatImage (c.format, c.w, c.h, colour);
        const auto resized = cmn::resizeImageHighQuality (source, c.newW, c.newH);
        ASSERT_TRUE (resized.isValid()) << c.w << "x" << c.h;
        EXPECT_EQ (resized.getFormat(), c.format);
        EXPECT_EQ (resized.getWidth(), c.newW);
        EXPECT_EQ (resized.getHeight(), c.newH);

        // Every output byte is compared with the same byte of source pixel (0,0), over the full
        // pixel stride. Channel order and premultiplication must therefore survive unchanged, with
        // 1 allowed for rounding.
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (resized, juce::Image::BitmapData::readOnly);
        int worst = 0;
        for (int y = 0; y < c.newH; ++y)
            for (int x = 0; x < c.newW; ++x)
                for (int b = 0; b < out.pixelStride; ++b)
                    worst = std::max (worst, std::abs ((int) out.getPixelPointer (x, y)[b] - (int) in.getPixelPointer (0, 0)[b]));
        EXPECT_LE (worst, 1) << c.w << "x" << c.h << " -> " << c.newW << "x" << c.newH;
    }
}

TEST (ImageResizer, HalvingOnePixelStripesGivesEvenGrey)
{
    juce::Image stripes (juce::Image::SingleChannel, 64, 16, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixelAt (x, y, juce::Colour::fromRGBA (0, 0, 0, (x % 2) ? 255 : 0));

    const auto half = cmn::resizeImageHighQuality (stripes, 32, 8);
    ASSERT_TRUE (half.isValid());
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 28; ++x)
            EXPECT_NEAR (half.getPixelAt (x, y).getAlpha(), 127.5, 1.0) << x << "," << y;
}

TEST (ImageResizer, DiscKeepsItsCentre)
{
    juce::Image disc (juce::Image::ARGB, 200, 160, true);
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::orange);
        g.fillEllipse (70.0f, 40.0f, 60.0f, 60.0f); // centre (100, 70)
    }
    const auto before = centreOfMass (disc);
    for (const auto& size : { juce::Point<int> (83, 67), juce::Point<int> (100, 80), juce::Point<int> (310, 250) })
    {
        const auto resized = cmn::resizeImageHighQuality (disc, size.x, size.y);
        ASSERT_TRUE (resized.isValid());
        const auto after = centreOfMass (resized);
        // The expected centre scales with each axis. For 83x67, 100 * 83 / 200 = 41.5 and 70 * 67
        // / 160 = 29.3. The measured centre before resizing is scaled, and 0.1 px catches any
        // half-pixel shift in the sample mapping.
        EXPECT_NEAR (after.x, before.x * size.x / 200.0, 0.1) << size.x;
        EXPECT_NEAR (after.y, before.y * size.y / 160.0, 0.1) << size.y;
    }
}

TEST (ImageResizer, NoColourAboveAlphaDespiteRinging)
{
    // Half-transparent white beside opaque black: near the edge the kernel pushes alpha down and
    // colour up, so colour would pass alpha without the clamp.
    juce::Image edges (juce::Image::ARGB, 24, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            edges.setPixelAt (x, y, ((x / 4 + y / 4) % 2) ? juce::Colours::black
                                                          : juce::Colours::white.withAlpha ((juce::uint8) 128));

    // One enlargement and one reduction, each with unequal factors on the two axes.
    for (const auto& size : { juce::Point<int> (97, 61), juce::Point<int> (13, 17) })
    {
        const auto resized = cmn::resizeImageHighQuality (edges, size.x, size.y);
        ASSERT_TRUE (resized.isValid());
        const juce::Image::BitmapData data (resized, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                // Reads the stored premultiplied channels directly; in that form no colour channel
                // may exceed alpha.
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                ASSERT_LE (p->getRed(), p->getAlpha()) << x << "," << y;
                ASSERT_LE (p->getGreen(), p->getAlpha()) << x << "," << y;
                ASSERT_LE (p->getBlue(), p->getAlpha()) << x << "," << y;
            }
    }
}

TEST (ImageResizer, NoImageForEmptySizesOrUnknownFormats)
{
    const auto source = flatImage (juce::Image::ARGB, 16, 16, juce::Colours::red);
    // Zero or negative on either axis yields no image.
    for (const auto& size : { juce::Point<int> (0, 8), juce::Point<int> (8, 0), juce::Point<int> (-1, 8), juce::Point<int> (0, 0) })
        EXPECT_FALSE (cmn::resizeImageHighQuality (source, size.x, size.y).isValid()) << size.x << "x" << size.y;

    EXPECT_FALSE (cmn::resizeImageHighQuality (juce::Image(), 8, 8).isValid());
    const juce::Image unknown (new UnknownFormatPixels());
    // Pixel data in an unknown format also yields an invalid image.
    EXPECT_FALSE (cmn::resizeImageHighQuality (unknown, 4, 4).isValid());
}
