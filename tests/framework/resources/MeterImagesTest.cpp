/*
 * Checks the four meter images from cmn::MeterImages: each is valid, with the expected size and
 * alpha channel. The two bar gradients run green to amber in the expected directions and are
 * lighter at the top. The overlay and thumb have transparent and opaque spots, and a second call
 * for the thumb returns the same decoded pixels.
 */
#include <gtest/gtest.h>

#include "framework/resources/MeterImages.h"

TEST (MeterImages, SizesFormatsAndColours)
{
    struct Case
    {
        const char* name;
        juce::Image image;
        int w, h;
        bool alpha;
    };
    // The colour checks below pick the images by position: cases[0] is the horizontal bar,
    // cases[1] the vertical one, and so on.
    const Case cases[] { { "bar", cmn::MeterImages::horizontalBarGradient(), 540, 14, false },
                         { "vertical bar", cmn::MeterImages::verticalBarGradient(), 14, 540, false },
                         { "overlay", cmn::MeterImages::compactMeterOverlay(), 68, 371, true },
                         { "thumb", cmn::MeterImages::sliderThumb(), 63, 74, true } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.image.isValid()) << c.name;
        EXPECT_EQ (c.image.getWidth(), c.w) << c.name;
        EXPECT_EQ (c.image.getHeight(), c.h) << c.name;
        EXPECT_EQ (c.image.hasAlphaChannel(), c.alpha) << c.name;
    }

    // Compares red, green and blue, each within 2 levels, and ignores alpha, so small rounding in
    // a gradient does not fail the test.
    auto near = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2; };
    const auto bar = cases[0].image;
    EXPECT_TRUE (near (bar.getPixelAt (0, 13), juce::Colour (66, 106, 2))) << "green on the left";
    EXPECT_TRUE (near (bar.getPixelAt (539, 13), juce::Colour (225, 183, 54))) << "amber on the right";
    EXPECT_GT (bar.getPixelAt (270, 0).getPerceivedBrightness(), bar.getPixelAt (270, 13).getPerceivedBrightness()) << "lighter at the top";
    const auto vertical = cases[1].image;
    // The vertical bar is the horizontal one turned: its bottom pixel must equal the horizontal
    // bar's left end exactly, not just nearly.
    EXPECT_EQ (vertical.getPixelAt (13, 539), bar.getPixelAt (0, 13)) << "green at the bottom";
    EXPECT_EQ (vertical.getPixelAt (13, 0), bar.getPixelAt (539, 13));

    EXPECT_EQ (cases[2].image.getPixelAt (34, 120).getAlpha(), 0) << "the bars show through the overlay";
    EXPECT_EQ (cases[2].image.getPixelAt (1, 185).getAlpha(), 255);
    EXPECT_EQ (cases[3].image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (cases[3].image.getPixelAt (31, 37).getAlpha(), 255);
    // The pixel-data pointers match only when both Image objects share one buffer, so a fresh
    // decode on the second call would fail this.
    EXPECT_TRUE (cmn::MeterImages::sliderThumb().getPixelData() == cases[3].image.getPixelData()) << "decoded once";
}
