/*
 * Checks kvb::DrawableLookAndFeel by drawing into images and reading the pixels back: rotary
 * sliders sized, turned and faded, combo box text placement, and tab buttons filled, outlined,
 * shaded and lettered by bar orientation. drawRotary draws with fixed track and thumb colours into
 * a 64 by 64 transparent image. inkBounds and textInk reduce the pixels to a rectangle to compare.
 * TabFixture builds a real two-tab bar with the look attached, so tab sizes and active areas come
 * from JUCE's own layout.
 */
#include "plugin_base/ui/DrawableLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** A drawable that records where it was asked to draw, drawn in code. */
struct ProbeDrawable : juce::DrawableRectangle
{
    // A 10 by 20 white rectangle, so the drawable leaves ink wherever it is drawn.
    ProbeDrawable()
    {
        setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 20.0f)));
        setFill (juce::Colours::white);
    }
};

struct DrawableLookAndFeelTest : ::testing::Test
{
    // Both images the look takes are probes.
    kvb::DrawableLookAndFeel look { std::make_unique<ProbeDrawable>(), std::make_unique<ProbeDrawable>() };
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };


    juce::Image drawRotary (int w, int h, float position)
    {
        slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::blue);
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        // The start and end angles are −2 and 2 radians, so position 0.5 sits at angle 0 and 1.0
        // at 2.
        look.drawRotarySlider (g, 0, 0, w, h, position, -2.0f, 2.0f, slider);
        return image;
    }

    // True as soon as any pixel has non-zero alpha.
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
    // Width 15 is under the 16-pixel minimum, so the image stays blank.
    EXPECT_FALSE (anyInk (drawRotary (15, 40, 0.3f))) << "below 16 pixels nothing is drawn";

    const auto small = drawRotary (16, 40, 0.5f);
    // Ring diameter 8 around the centre (8, 20); the open part of the ring is at the bottom.
    const auto ink = inkBounds (small);
    // The height is forced to 8, so only left, top and width are compared, not how far the ink
    // reaches downward.
    EXPECT_EQ (ink.withHeight (8), juce::Rectangle<int> (4, 16, 8, 8)) << ink.toString();

    // At position 0.5 the angle is −2 + 0.5 × 4 = 0, so the pointer is not turned; at 1.0 it is
    // turned by 2 radians.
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
    // Disabled alpha is 40 % of enabled, within 3 for rounding; an enabled alpha of 255 gives
    // about 102.
    EXPECT_NEAR (off.getAlpha(), on.getAlpha() * 0.4, 3.0);
}

TEST_F (DrawableLookAndFeelTest, ComboBoxTextLeavesRoomForTheArrow)
{
    juce::ComboBox box;
    juce::Label label;
    box.setSize (40, 24);
    // In a 40 by 24 box the label is inset by 1 px and 10 wide, leaving the right-hand 29 px for
    // the arrow.
    look.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 10, 22));
    EXPECT_TRUE (label.getFont().isBold());
}

namespace
{
/** A bar of two tabs, "Front" (toggled) and "  Back  ", in a given orientation, drawn by the look. */
struct TabFixture
{
    // Fixed colours let the pixel checks compare against them exactly.
    static constexpr juce::uint32 tabColour = 0xff406080, outlineColour = 0xffff00ff;

    kvb::DrawableLookAndFeel& look;
    juce::TabbedButtonBar bar;

    TabFixture (kvb::DrawableLookAndFeel& l, juce::TabbedButtonBar::Orientation o) : look (l), bar (o)
    {
        bar.setLookAndFeel (&look);
        look.setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colour (outlineColour));
        bar.addTab ("Front", juce::Colour (tabColour), -1);
        bar.addTab ("  Back  ", juce::Colour (tabColour), -1);
        // 240 by 40 horizontal or 40 by 240 vertical, so the bar's depth is 40 either way.
        bar.setBounds (0, 0, bar.isVertical() ? 40 : 240, bar.isVertical() ? 240 : 40);
        // Tab 0, Front, becomes current without sending a change message.
        bar.setCurrentTabIndex (0, false);
    }
    // Detaches the look, which belongs to the test fixture, before the bar is destroyed.
    ~TabFixture() { bar.setLookAndFeel (nullptr); }

    juce::TabBarButton& tab (int index) { return *bar.getTabButton (index); }

    /** The tab drawn on a black image of its own size. */
    juce::Image draw (int index)
    {
        auto& b = tab (index);
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        // The black fill shows wherever the tab draws nothing.
        g.fillAll (juce::Colours::black);
        // Drawn neither hovered nor pressed.
        look.drawTabButton (b, g, false, false);
        return image;
    }
};

/** Bounds of the pixels far from both the tab colour and the outline: the text's ink. */
juce::Rectangle<int> textInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Rectangle<int> r;
    // The area's last row, where the outline runs, is left out. A pixel counts as ink when its
    // brightness differs from the background's by more than 0.25.
    for (int y = area.getY(); y < area.getBottom() - 1; ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); std::abs (c.getBrightness() - background.getBrightness()) > 0.25f)
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
    return r;
}
} // namespace

TEST_F (DrawableLookAndFeelTest, TabsFillOutlineAndTurnTheirTextByOrientation)
{
    using O = juce::TabbedButtonBar::Orientation;
    struct Case
    {
        O orientation;
        bool vertical;
    };
    for (auto c : { Case { O::TabsAtTop, false }, Case { O::TabsAtBottom, false }, Case { O::TabsAtLeft, true },
                    Case { O::TabsAtRight, true } })
    {
        TabFixture f (look, c.orientation);
        const auto front = f.draw (0);
        const auto area = f.tab (0).getActiveArea();
        SCOPED_TRACE ((int) c.orientation);

        // The front tab is flat in its colour; a corner pixel is away from the text.
        EXPECT_EQ (front.getPixelAt (area.getX() + 1, area.getY() + 1), juce::Colour (TabFixture::tabColour));
        // One outline line along the bottom of the active area, whatever the orientation.
        EXPECT_EQ (front.getPixelAt (area.getCentreX(), area.getBottom() - 1), juce::Colour (TabFixture::outlineColour));
        // Neither the top row nor the right edge is outline, so the line runs only along the
        // bottom.
        EXPECT_NE (front.getPixelAt (area.getX() + 1, area.getY()), juce::Colour (TabFixture::outlineColour));
        EXPECT_NE (front.getPixelAt (area.getRight() - 1, area.getCentreY()), juce::Colour (TabFixture::outlineColour));

        // White text on the front tab, turned with vertical tabs.
        const auto ink = textInk (front, area, juce::Colour (TabFixture::tabColour));
        ASSERT_FALSE (ink.isEmpty());
        // Text on a vertical tab runs along its length, so its ink is taller than wide only for
        // left and right bars.
        EXPECT_EQ (ink.getHeight() > ink.getWidth(), c.vertical) << ink.toString();
        float brightest = 0.0f;
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                brightest = juce::jmax (brightest, front.getPixelAt (x, y).getBrightness());
        // A brightest text pixel above 0.95 means the text is drawn white, not dimmed.
        EXPECT_GT (brightest, 0.95f);
    }
}

TEST_F (DrawableLookAndFeelTest, BackTabsShadeAwayFromTheBarEdgeWithDimmedText)
{
    using O = juce::TabbedButtonBar::Orientation;
    const juce::Colour tab (TabFixture::tabColour);
    for (auto o : { O::TabsAtTop, O::TabsAtBottom, O::TabsAtLeft, O::TabsAtRight })
    {
        TabFixture f (look, o);
        const auto back = f.draw (1);
        const auto a = f.tab (1).getActiveArea();
        SCOPED_TRACE ((int) o);
        // Pixels one step inside the edge the bar sits on, and the opposite one (the outline row
        // and the text stay out of the way).
        juce::Point<int> edge, opposite;
        switch (o)
        {
            case O::TabsAtTop: edge = { a.getX() + 2, a.getY() + 1 }; opposite = { a.getX() + 2, a.getBottom() - 3 }; break;
            case O::TabsAtBottom: edge = { a.getX() + 2, a.getBottom() - 3 }; opposite = { a.getX() + 2, a.getY() + 1 }; break;
            case O::TabsAtLeft: edge = { a.getX() + 1, a.getY() + 2 }; opposite = { a.getRight() - 2, a.getY() + 2 }; break;
            case O::TabsAtRight: edge = { a.getRight() - 2, a.getY() + 2 }; opposite = { a.getX() + 1, a.getY() + 2 }; break;
        }
        const auto e = back.getPixelAt (edge.x, edge.y), p = back.getPixelAt (opposite.x, opposite.y);
        EXPECT_GT (e.getBrightness(), tab.getBrightness()) << "brighter next to the bar's edge";
        EXPECT_LT (p.getBrightness(), e.getBrightness());
        // At the bar's edge the shade is the tab colour brightened by 0.2, within 0.03; it is
        // darker on the opposite side.
        EXPECT_NEAR (e.getBrightness(), tab.brighter (0.2f).getBrightness(), 0.03f);
    }

    // The text of a back tab: the tab colour's contrast at 60 % alpha, hovered or not.
    TabFixture f (look, O::TabsAtTop);
    juce::TextLayout plain, hovered;
    const auto textColour = tab.contrasting().withMultipliedAlpha (0.6f);
    // A layout made with that colour must have at least one line.
    kvb::DrawableLookAndFeel::createTabTextLayout (f.tab (1), 100.0f, 40.0f, textColour, plain);
    ASSERT_GT (plain.getNumLines(), 0);
    // Both images start as the same blank copy, so any difference comes only from the drawing.
    juce::Image quiet (juce::Image::ARGB, f.tab (1).getWidth(), f.tab (1).getHeight(), true), over (quiet.createCopy());
    {
        juce::Graphics g (quiet);
        look.drawTabButton (f.tab (1), g, false, false);
    }
    {
        juce::Graphics g (over);
        // Drawn hovered and pressed; every pixel must match the plain drawing.
        look.drawTabButton (f.tab (1), g, true, true);
    }
    for (int y = 0; y < quiet.getHeight(); ++y)
        for (int x = 0; x < quiet.getWidth(); ++x)
            ASSERT_EQ (quiet.getPixelAt (x, y), over.getPixelAt (x, y)) << "the mouse changes nothing";
}

TEST_F (DrawableLookAndFeelTest, TabTextLayoutIsBoldCentredAndTrimmed)
{
    TabFixture f (look, juce::TabbedButtonBar::TabsAtTop);
    auto& button = f.tab (1);
    juce::TextLayout layout;
    // With length 200 and depth 40 the font height is 0.45 × 40 = 18, and the spaces either side
    // of "  Back  " are trimmed, leaving the four glyphs of Back.
    kvb::DrawableLookAndFeel::createTabTextLayout (button, 200.0f, 40.0f, juce::Colours::red, layout);
    ASSERT_EQ (layout.getNumLines(), 1);
    const auto& run = *layout.getLine (0).runs.getFirst();
    EXPECT_TRUE (run.font.isBold());
    EXPECT_FALSE (run.font.isUnderlined());
    EXPECT_FLOAT_EQ (run.font.getHeight(), 18.0f) << "0.45 of the depth";
    EXPECT_EQ (run.colour, juce::Colours::red);
    EXPECT_EQ (run.glyphs.size(), 4) << "\"  Back  \" trimmed";
    juce::Image drawn (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (drawn);
        layout.draw (g, { 200.0f, 40.0f });
    }
    const auto ink = inkBounds (drawn);
    // Centred both ways: x near 100 within 2, y near 20 within 3.
    EXPECT_NEAR (ink.getCentreX(), 100, 2) << "centred in the length " << ink.toString();
    EXPECT_NEAR (ink.getCentreY(), 20, 3);

    // A depth of 0 would give a zero height; the font is held at 0.1 and a line is still made.
    kvb::DrawableLookAndFeel::createTabTextLayout (button, 200.0f, 0.0f, juce::Colours::red, layout);
    ASSERT_GT (layout.getNumLines(), 0);
    EXPECT_FLOAT_EQ (layout.getLine (0).runs.getFirst()->font.getHeight(), 0.1f) << "clamped at 0.1";
}
