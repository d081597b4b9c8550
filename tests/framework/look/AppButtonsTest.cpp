/*
 * Paints each app button with LookFixture's paint and checks pixels against the theme's colour
 * keys: the close button by state, the title-bar buttons by their number, the main toolbar glyph
 * font and fill, the grey of a disabled small icon button in three themes, the glyph cell and
 * corners of a wide panel button, and the fill of a selected settings button. Most checks sample
 * one fixed pixel chosen to fall on the background or on the symbol at the sizes set here.
 */
#include "LookFixture.h"
#include "support/MessagePump.h"

#include "framework/look/AppDocumentWindowButton.h"
#include "framework/look/DismissButton.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/look/MainToolbarButton.h"
#include "framework/look/SettingsToolbarButton.h"
#include "framework/look/SmallIconButton.h"
#include "framework/look/WidePanelButton.h"

namespace
{
using AppButtons = LookFixture;

/** The most opaque pixel of the symbol area in the middle of a 30 x 30 shape button. */
juce::Colour symbolPixel (const juce::Image& image)
{
    return image.getPixelAt (15, 15);
}
} // namespace

TEST_F (AppButtons, ACloseButtonDimsItsSymbolWhenDisabledOrPressedAndDarkensWhenDisabled)
{
    cmn::DismissButton button;
    button.setSize (30, 30);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    EXPECT_EQ (button.getName(), "close");
    EXPECT_EQ (button.getTooltip(), "close");

    // (6, 15) lies on the round background but off the symbol, (1, 1) lies outside the circle, and
    // the centre lies on the symbol, white as set.
    const auto hover = key (cmn::ColourKeys::toolbarHover);
    const auto normal = paint (button);
    EXPECT_EQ (normal.getPixelAt (6, 15), hover) << "round background";
    EXPECT_EQ (normal.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (symbolPixel (normal), juce::Colours::white);

    button.setState (juce::Button::buttonDown);
    const auto pressed = symbolPixel (paint (button));
    // Pressed, the symbol is drawn at 60 % alpha over the background, so the centre pixel is hover
    // overlaid with 60 % white; red is compared within 2 to allow for blending error.
    const auto expectedPressed = hover.overlaidWith (juce::Colours::white.withAlpha (0.6f));
    EXPECT_NEAR (pressed.getRed(), expectedPressed.getRed(), 2) << "the symbol at 60%";
    button.setState (juce::Button::buttonNormal);

    button.setEnabled (false);
    const auto disabled = paint (button);
    // Disabled, the background is hover moved halfway to black.
    EXPECT_EQ (disabled.getPixelAt (6, 15), hover.interpolatedWith (juce::Colours::black, 0.5f));
    button.setEnabled (true);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // triggerClick delivers the click through the message loop, so the test waits for onClick; the
    // pressed state set before the click must be back to normal afterwards.
    button.setState (juce::Button::buttonDown);
    button.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clicks == 1; }));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal) << "a click leaves the button at rest";
    button.setEnabled (false);

    // Checked on the image painted while disabled: the symbol is 60 % white over the darkened
    // background.
    const auto expectedDisabled = hover.interpolatedWith (juce::Colours::black, 0.5f)
                                      .overlaidWith (juce::Colours::white.withAlpha (0.6f));
    EXPECT_NEAR (symbolPixel (disabled).getRed(), expectedDisabled.getRed(), 2);
}

// Number 2 makes maximise, whose toggled image differs, 1 makes minimise, drawn the same either
// way, and 3 makes an unnamed button that draws only a circle whose every opaque pixel is the
// hover colour.
TEST_F (AppButtons, TitleBarButtonsDrawTheirSymbols)
{
    // Resizes to 30 x 30 and sets the toggle without notification before each paint, so one button
    // gives both images.
    auto image = [] (juce::Button& b, bool toggled)
    {
        b.setSize (30, 30);
        b.setToggleState (toggled, juce::dontSendNotification);
        return paint (b);
    };
    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    cmn::AppDocumentWindowButton maximise (2), minimise (1), unknown (3);
    EXPECT_TRUE (differs (image (maximise, false), image (maximise, true))) << "toggled on shows the restore symbol";
    EXPECT_FALSE (differs (image (minimise, false), image (minimise, true))) << "the same bar in both states";
    EXPECT_EQ (minimise.getName(), "minimise");

    EXPECT_TRUE (unknown.getName().isEmpty());
    const auto circle = image (unknown, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (circle.getPixelAt (x, y).getAlpha() == 255)
                EXPECT_EQ (circle.getPixelAt (x, y), key (cmn::ColourKeys::toolbarHover)) << x << "," << y;

    minimise.setEnabled (false);
    // Disabled, the background pixel at (6, 15) drops to alpha 64.
    EXPECT_EQ (image (minimise, false).getPixelAt (6, 15).getAlpha(), 64) << "a disabled title-bar button fades";
}

// With glyphScale 1.2 on a 27-high button the glyph font is 12 high in the icon typeface; the
// background fills with hover only while toggled.
TEST_F (AppButtons, MainToolbarButtonGlyphAndBackground)
{
    cmn::MainToolbarButton button;
    button.setButtonText (cmn::glyph::undo);
    button.setSize (40, 27);
    button.glyphScale = 1.2f;
    EXPECT_FLOAT_EQ (button.getGlyphFont().getHeight(), 12.0f);
    EXPECT_EQ (button.getGlyphFont().getTypefaceName(), look->getFonts().getIconFont().getTypefaceName());

    EXPECT_EQ (paint (button).getPixelAt (5, 6).getAlpha(), 0) << "no background at rest";
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paint (button).getPixelAt (5, 6), key (cmn::ColourKeys::toolbarHover));
}

// For each theme: enabled gives toolbar text, toggled gives active text, and disabled gives opaque
// mid grey even while still toggled; the untoggled disabled button is then painted to show its
// glyph is still drawn.
TEST_F (AppButtons, ADisabledSmallIconButtonIsGreyInEveryTheme)
{
    cmn::SmallIconButton button (cmn::glyph::clear);
    button.setSize (20, 20);
    button.glyphHeight = 12;
    for (const auto* theme : { "Default", "Dark", "Light" })
    {
        useTheme (theme);
        button.setEnabled (true);
        EXPECT_EQ (button.getGlyphColour(), key (cmn::ColourKeys::toolbarText)) << theme;
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (button.getGlyphColour(), key (cmn::ColourKeys::toolbarActiveText)) << theme;
        button.setEnabled (false);
        EXPECT_EQ (button.getGlyphColour().getARGB(), 0xff808080u) << theme;
        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_GT (maxAlpha (paint (button), button.getLocalBounds()), 200) << "the glyph is drawn";
    }
    // Themes are set on the shared look, so the default is put back for later tests.
    useTheme ("Default");
}

// At width 100 the glyph cell is 24 wide at x 64, at width 30 it is 6 wide at x 12, both inset 2
// vertically. Connecting the left edge squares only the two left corners.
TEST_F (AppButtons, WidePanelButtonPlacesItsGlyphCellAndSquaresConnectedCorners)
{
    cmn::WidePanelButton button (cmn::glyph::externalLink, 14, cmn::ColourKeys::toolbarActiveText);
    button.setButtonText ("Visit the website");
    struct Case { int width, x, cellWidth; };
    for (const auto& c : { Case { 100, 64, 24 }, Case { 30, 12, 6 } })
    {
        button.setSize (c.width, 32);
        EXPECT_EQ (button.getGlyphArea(), juce::Rectangle<int> (c.x, 2, c.cellWidth, 28)) << c.width;
    }

    button.setSize (160, 32);
    EXPECT_EQ (paint (button).getPixelAt (1, 1).getAlpha(), 0) << "rounded corner";
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto connected = paint (button);
    EXPECT_GT (connected.getPixelAt (1, 1).getAlpha(), 200) << "square left corners";
    EXPECT_GT (connected.getPixelAt (1, 30).getAlpha(), 200);
    EXPECT_EQ (connected.getPixelAt (158, 1).getAlpha(), 0) << "the right ones stay round";
    EXPECT_EQ (connected.getPixelAt (80, 16), key (cmn::ColourKeys::panelForeground));
}

// Unselected, (4, 6) is transparent; selected, its red is hover's red scaled by 0.9756098 and
// truncated, as the cast does.
TEST_F (AppButtons, SettingsToolbarButtonLightsWhenSelected)
{
    cmn::SettingsToolbarButton button (cmn::glyph::audio, "Audio");
    button.setSize (120, 40);
    EXPECT_EQ (paint (button).getPixelAt (4, 6).getAlpha(), 0);
    button.setToggleState (true, juce::dontSendNotification);
    const auto hover = key (cmn::ColourKeys::toolbarHover);
    const auto fill = paint (button).getPixelAt (4, 6);
    EXPECT_EQ (fill.getRed(), (juce::uint8) ((float) hover.getRed() * 0.9756098f)) << "a shade darker";
    EXPECT_GT (maxAlpha (paint (button), { 30, 10, 60, 20 }), 200) << "glyph and title";
}
