#include "plugin_base/ui/DrawableLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** A drawable that records where it was asked to draw, drawn in code. */
struct ProbeDrawable : juce::DrawableRectangle
{
    ProbeDrawable()
    {
        setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 20.0f)));
        setFill (juce::Colours::white);
    }
};

struct DrawableLookAndFeelTest : ::testing::Test
{
    kvb::DrawableLookAndFeel look { std::make_unique<ProbeDrawable>(), std::make_unique<ProbeDrawable>() };
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };


    juce::Image drawRotary (int w, int h, float position)
    {
        slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::blue);
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, w, h, position, -2.0f, 2.0f, slider);
        return image;
    }

    static bool anyInk (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    }

    static juce::Rectangle<int> inkBounds (const juce::Image& image)
    {
        juce::Rectangle<int> r;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
        return r;
    }
};
} // namespace

TEST_F (DrawableLookAndFeelTest, RotarySizesAndThePointersTurn)
{
    EXPECT_FALSE (anyInk (drawRotary (15, 40, 0.3f))) << "below 16 pixels nothing is drawn";

    const auto small = drawRotary (16, 40, 0.5f);
    // Ring diameter 8 around the centre (8, 20); the open part of the ring is at the bottom.
    const auto ink = inkBounds (small);
    EXPECT_EQ (ink.withHeight (8), juce::Rectangle<int> (4, 16, 8, 8)) << ink.toString();

    drawRotary (40, 40, 0.5f);
    EXPECT_TRUE (look.getPointerImage().getTransform().isIdentity()) << "unturned at the middle";
    drawRotary (40, 40, 1.0f);
    EXPECT_FALSE (look.getPointerImage().getTransform().isIdentity());
}

TEST_F (DrawableLookAndFeelTest, DisabledSlidersFadeToFortyPercent)
{
    // At position 0 the value ring is empty, so the track ring alone covers the pixel.
    const auto enabledImage = drawRotary (40, 40, 0.0f);
    slider.setEnabled (false);
    const auto disabledImage = drawRotary (40, 40, 0.0f);
    // A ring pixel away from the knob image: (20 + 15, 20) lies on the ring at angle pi/2.
    const auto on = enabledImage.getPixelAt (35, 20), off = disabledImage.getPixelAt (35, 20);
    ASSERT_GT (on.getAlpha(), 200);
    EXPECT_NEAR (off.getAlpha(), on.getAlpha() * 0.4, 3.0);
}

TEST_F (DrawableLookAndFeelTest, ComboBoxTextLeavesRoomForTheArrow)
{
    juce::ComboBox box;
    juce::Label label;
    box.setSize (40, 24);
    look.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 10, 22));
    EXPECT_TRUE (label.getFont().isBold());
}
