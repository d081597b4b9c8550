/*
 * Renders KvLook's drawing of stock JUCE controls into images and checks pixels: scroll bar
 * thumbs, button text, a disabled label, title-bar button layout, tree chevrons, text editor
 * outlines and a slider in the SliderObject style. draw renders one look call into an image of the
 * given size, while paint renders a whole component. Hover and keyboard focus need a real window,
 * so those parts run last in their tests behind canOpenWindows and DesktopHarness, and skip when
 * no display is present.
 */
#include "LookFixture.h"
#include "support/DesktopHarness.h"

#include "framework/look/AppDocumentWindowButton.h"

namespace
{
using ControlsLook = LookFixture;
}

// The thumb starts at 20 and is 50 long in a 12 x 100 bar. Columns 1 to 10 are opaque and 0 and 11
// clear; hovered, red rises from 0 to 51 while green stays 255; (6, 19), just above the thumb, is
// clear.
TEST_F (ControlsLook, AScrollBarThumbIsAPillThatLightensWhenHovered)
{
    juce::ScrollBar bar (true);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff00ff80));
    for (const bool hovered : { false, true })
    {
        const auto image = draw (12, 100, [&] (juce::Graphics& g)
                                 { look->drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 50, hovered, false); });
        EXPECT_EQ (image.getPixelAt (6, 45).getRed(), hovered ? 51 : 0);
        EXPECT_EQ (image.getPixelAt (6, 45).getGreen(), 255);
        EXPECT_EQ (image.getPixelAt (0, 45).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (11, 45).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (1, 45).getAlpha(), 255) << "10 wide";
        EXPECT_EQ (image.getPixelAt (10, 45).getAlpha(), 255);
        EXPECT_LT (image.getPixelAt (1, 21).getAlpha(), 100) << "corner 5 rounds the ends";
        EXPECT_EQ (image.getPixelAt (6, 19).getAlpha(), 0);
    }
}

TEST_F (ControlsLook, ButtonTextFontAndColour)
{
    juce::TextButton button ("Go");
    button.setSize (80, 30);
    // An 80 x 30 button with no properties gets a font 30 / 1.7 high.
    EXPECT_FLOAT_EQ (look->getButtonTextFont (button).getHeight(), 30.0f / 1.7f);

    // The property is set to false, yet the font becomes 19.5-high semibold: its presence, not its
    // value, is read.
    button.getProperties().set ("bold_text", false);
    const auto bold = look->getButtonTextFont (button);
    EXPECT_FLOAT_EQ (bold.getHeight(), 19.5f);
    EXPECT_EQ (bold.getTypefaceName(), look->getFonts().getSemiBoldFont().getTypefaceName());

    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // Draws the text and returns the highest alpha among pixels whose red, or blue, exceeds 200,
    // telling which of the two text colours shows and how opaque it is.
    auto dominant = [this, &button] (bool wantBlue)
    {
        int best = 0;
        const auto image = draw (80, 30, [&] (juce::Graphics& g) { look->drawButtonText (g, button, false, false); });
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if ((wantBlue ? p.getBlue() : p.getRed()) > 200)
                    best = juce::jmax (best, (int) p.getAlpha());
            }
        return best;
    };
    EXPECT_EQ (dominant (false), 255);
    button.setEnabled (false);
    // Disabled, the off colour reaches at most half alpha.
    EXPECT_LE (dominant (false), 128) << "disabled halves the alpha";

    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setSize (100, 40);
    window.addAndMakeVisible (button);
    DesktopHarness desktop (window);
    ASSERT_TRUE (desktop.hover (button, { 10, 10 }));
    EXPECT_EQ (dominant (true), 255) << "a hovered non-toggling button shows the on colour, even disabled";
}

TEST_F (ControlsLook, ADisabledLabelDimsOnlyItsOutline)
{
    juce::Label label ({}, "WWWW");
    label.setBounds (0, 0, 80, 24);
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setColour (juce::Label::outlineColourId, juce::Colours::blue);
    label.setEnabled (false);
    const auto image = paint (label);
    // Disabled, the blue outline along the top edge is at half alpha while the red text stays
    // fully opaque.
    EXPECT_EQ (image.getPixelAt (40, 0).getAlpha(), 128);
    EXPECT_GT (image.getPixelAt (40, 0).getBlue(), 250);
    int textAlpha = 0;
    for (int x = 2; x < 78; ++x)
        if (image.getPixelAt (x, 12).getRed() > 200)
            textAlpha = juce::jmax (textAlpha, (int) image.getPixelAt (x, 12).getAlpha());
    EXPECT_EQ (textAlpha, 255);
}

// -1 creates a close button and 2 a maximise button. With native_window set, positioning leaves
// bounds untouched. Without it, buttons line up leftwards from x + w = 310, each 27 wide at the
// given y and height, and a null maximise is skipped.
TEST_F (ControlsLook, TitleBarButtonsSitRightUnlessTheNativeTitleBarIsUsed)
{
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    std::unique_ptr<juce::Button> minimise (look->createDocumentWindowButton (1));
    std::unique_ptr<juce::Button> maximise (look->createDocumentWindowButton (2));
    std::unique_ptr<juce::Button> close (look->createDocumentWindowButton (-1));
    EXPECT_EQ (close->getName(), "close") << "-1 makes a close button";
    EXPECT_EQ (maximise->getName(), "maximise");

    settings->setValue ("native_window", true);
    look->positionDocumentWindowButtons (window, 0, 0, 300, 23, minimise.get(), maximise.get(), close.get(), true);
    EXPECT_TRUE (close->getBounds().isEmpty()) << "untouched";

    settings->setValue ("native_window", false);
    look->positionDocumentWindowButtons (window, 10, 2, 300, 23, minimise.get(), nullptr, close.get(), true);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (310 - 27, 2, 27, 23));
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (310 - 54, 2, 27, 23)) << "a missing button leaves no gap";
}

TEST_F (ControlsLook, TreeChevronsPointDownWhenOpenAndRightWhenClosed)
{
    auto chevron = [this] (bool open)
    {
        return draw (20, 20, [&] (juce::Graphics& g)
                     { look->drawTreeviewPlusMinusBox (g, { 0, 0, 20, 20 }, juce::Colours::white, open, false); });
    };
    const auto down = chevron (true);   // (5, 7.5) -> (10, 12.5) -> (15, 7.5)
    EXPECT_GT (down.getPixelAt (10, 12).getAlpha(), 100);
    EXPECT_GT (down.getPixelAt (5, 7).getAlpha(), 100);
    EXPECT_EQ (down.getPixelAt (7, 15).getAlpha(), 0);
    const auto right = chevron (false); // (7.5, 5) -> (12.5, 10) -> (7.5, 15)
    EXPECT_GT (right.getPixelAt (12, 10).getAlpha(), 100);
    EXPECT_GT (right.getPixelAt (7, 5).getAlpha(), 100);
    EXPECT_GT (right.getPixelAt (7, 15).getAlpha(), 100);
    EXPECT_EQ (right.getPixelAt (15, 7).getAlpha(), 0);
    // The stroke takes panelText's colour, checked on red, though white is passed in.
    EXPECT_EQ (down.getPixelAt (10, 12).getRed(), key (cmn::ColourKeys::panelText).getRed());
}

// A red outline shows by default. Setting NoOutline, even to false, removes it, as does disabling;
// NoBackground leaves the body transparent. With focus the outline turns blue, unless the editor
// is read-only.
TEST_F (ControlsLook, TextEditorOutlinesFollowPresenceFlagsAndFocus)
{
    juce::TextEditor editor;
    editor.setBounds (0, 0, 100, 30);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);
    auto outline = [&] { return draw (100, 30, [&] (juce::Graphics& g) { look->drawTextEditorOutline (g, 100, 30, editor); })
                                 .getPixelAt (50, 3); };
    EXPECT_EQ (outline(), juce::Colours::red);

    editor.getProperties().set ("NoOutline", false);
    EXPECT_EQ (outline().getAlpha(), 0) << "presence counts, not value";
    editor.getProperties().remove ("NoOutline");
    editor.setEnabled (false);
    EXPECT_EQ (outline().getAlpha(), 0);
    editor.setEnabled (true);

    editor.getProperties().set ("NoBackground", true);
    EXPECT_EQ (paint (editor).getPixelAt (50, 15).getAlpha(), 0);

    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setSize (120, 40);
    window.addAndMakeVisible (editor);
    DesktopHarness desktop (window);
    editor.grabKeyboardFocus();
    // Focus arrives through the message loop, so it runs for 50 ms before focus is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    if (! editor.hasKeyboardFocus (true))
        GTEST_SKIP() << "the display gave no keyboard focus";
    EXPECT_EQ (outline(), juce::Colours::blue);
    editor.setReadOnly (true);
    EXPECT_EQ (outline(), juce::Colours::red) << "a read-only editor keeps the plain outline";
}

TEST_F (ControlsLook, ASliderObjectDrawsAFlatTrackWithA4PixelThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 104, 20);
    slider.getProperties().set ("Style", "SliderObject");
    const auto image = draw (104, 20, [&] (juce::Graphics& g)
                             { look->drawLinearSlider (g, 0, 0, 104, 20, 50.0f, 0.0f, 104.0f, juce::Slider::LinearHorizontal, slider); });
    // A 104 x 20 slider at slider position 50 within 0 to 104; (10, 10) shows the flat track.
    EXPECT_EQ (image.getPixelAt (10, 10), key (juce::Slider::backgroundColourId));
    // The thumb travels 100 pixels over the 104: 50 -> 48.
    EXPECT_EQ (image.getPixelAt (49, 10), key (juce::Slider::thumbColourId));
    // x 53 falls beyond the 4-pixel thumb and shows the track again.
    EXPECT_EQ (image.getPixelAt (53, 10), key (juce::Slider::backgroundColourId));
}
