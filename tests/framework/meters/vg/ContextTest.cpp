/*
 * Tests the vector-graphics Context by drawing into a 100 by 60 ARGB image through a
 * juce::Graphics and reading pixels back. The fixture begins a frame at scale 1 in its
 * constructor, so each test can draw straight away. fillAll covers more than the whole image,
 * which leaves any scissor as the only limit on what gets painted. The tests cover how scissor,
 * save, restore and transform combine, along with gradient, image-pattern and stroke paints.
 */
#include <gtest/gtest.h>

#include "framework/meters/vg/Context.h"

namespace
{
struct ImageCanvas : ::testing::Test
{
    // The image is cleared to transparent, so any untouched pixel has alpha 0.
    juce::Image image { juce::Image::ARGB, 100, 60, true };
    juce::Graphics g { image };
    cmn::vg::Context vg;

    ImageCanvas() { vg.beginFrame (g, 1.0f); }

    void fillAll (juce::Colour c)
    {
        vg.beginPath();
        // Reaches 10 pixels past every edge, so the whole image is covered when no clip applies.
        vg.rect ({ -10.0f, -10.0f, 200.0f, 200.0f });
        vg.fillColour (c);
        vg.fill();
    }
};
} // namespace

TEST_F (ImageCanvas, ScissorOnlyNarrowsAndRestoreWidensAgain)
{
    vg.save();
    vg.scissor (juce::Rectangle<int> (10, 10, 20, 20));
    vg.scissor (juce::Rectangle<int> (0, 0, 100, 60)); // wider: no effect
    fillAll (juce::Colours::red);
    vg.restore();
    EXPECT_EQ (image.getPixelAt (15, 15), juce::Colour (juce::Colours::red));
    // (35, 15) lies outside the 10..30 scissor, so it stays transparent.
    EXPECT_EQ (image.getPixelAt (35, 15).getAlpha(), 0);

    vg.save();
    // Scale by 2 and then shift 50 to the right, so a point (x, y) lands at (2x + 50, 2y).
    vg.transform (juce::AffineTransform::scale (2.0f).translated (50.0f, 0.0f));
    vg.scissor (juce::Rectangle<float> (0.0f, 0.0f, 5.0f, 5.0f)); // in transformed units: x 50..60, y 0..10
    fillAll (juce::Colours::blue);
    vg.restore();
    EXPECT_EQ (image.getPixelAt (55, 5), juce::Colour (juce::Colours::blue));
    // x 62 is just past the transformed clip's right edge at 60.
    EXPECT_EQ (image.getPixelAt (62, 5).getAlpha(), 0);
    fillAll (juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (90, 50), juce::Colour (juce::Colours::green)) << "restore drops the clip";
}

TEST_F (ImageCanvas, GradientAndImageFillsAndStrokes)
{
    vg.beginPath();
    vg.rect ({ 0.0f, 0.0f, 100.0f, 60.0f });
    vg.fillLinearGradient ({ 0.0f, 0.0f }, juce::Colours::black, { 0.0f, 60.0f }, juce::Colours::white);
    vg.fill();
    // The vertical gradient is black at the top (y 1) and white at the bottom (y 58).
    EXPECT_LT (image.getPixelAt (50, 1).getBrightness(), 0.1f);
    EXPECT_GT (image.getPixelAt (50, 58).getBrightness(), 0.9f);

    juce::Image pattern (juce::Image::RGB, 50, 60, true);
    pattern.clear ({ 0, 0, 25, 60 }, juce::Colours::red);
    pattern.clear ({ 25, 0, 25, 60 }, juce::Colours::blue);
    const int id = vg.createImage (pattern);
    EXPECT_GT (id, 0);
    // An empty image yields -1 instead of an id.
    EXPECT_EQ (vg.createImage ({}), -1);
    vg.beginPath();
    vg.rect ({ 50.0f, 0.0f, 50.0f, 60.0f });
    vg.fillImagePattern (id, { 50.0f, 0.0f, 50.0f, 60.0f }, 1.0f);
    vg.fill();
    // Pixel 60 is 10 into the extent that starts at x 50, so it maps to column 10 of the pattern,
    // in its red half; pixel 90 maps to column 40, in the blue half.
    EXPECT_EQ (image.getPixelAt (60, 30), juce::Colour (juce::Colours::red)) << "the image's origin lies at the extent's";
    EXPECT_EQ (image.getPixelAt (90, 30), juce::Colour (juce::Colours::blue));
    // (40, 30) lies outside the filled rect, so it keeps the mid-height gradient grey, whose
    // brightness is near a half; pure red would read as full brightness.
    EXPECT_LT (image.getPixelAt (40, 30).getBrightness(), 0.6f) << "only the path is filled";

    vg.deleteImage (id);
    EXPECT_FALSE (vg.getImage (id).isValid());

    vg.beginPath();
    vg.moveTo (0.0f, 30.0f);
    vg.lineTo (100.0f, 30.0f);
    vg.strokeColour (juce::Colours::yellow);
    vg.strokeWidth (4.0f);
    vg.stroke();
    // A 4-pixel line centred on y 30 covers rows 28 to 31, so row 29 is yellow and row 26 is not.
    EXPECT_EQ (image.getPixelAt (20, 29), juce::Colour (juce::Colours::yellow));
    EXPECT_NE (image.getPixelAt (20, 26), juce::Colour (juce::Colours::yellow));
}
