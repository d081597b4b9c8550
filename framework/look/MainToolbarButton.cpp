/*
 * Draws a toolbar button as one centred glyph from the icon font, with a rounded fill while
 * hovered, pressed or toggled on, and falls back to fixed Undo or Redo tooltips. The glyph's
 * height follows the button height and glyphScale, and paint takes every colour from the theme
 * keys.
 */
#include "framework/look/MainToolbarButton.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/Themes.h"

namespace cmn
{
MainToolbarButton::MainToolbarButton()
    : juce::TextButton (juce::String())
{
}

juce::Font MainToolbarButton::getGlyphFont() const
{
    // Without loaded fonts the default JUCE font is used, still sized from the button height:
    // height 27 with glyphScale 1 gives 10.
    const auto* fonts = Fonts::getCurrent();
    const auto font = fonts != nullptr ? fonts->getIconFont() : juce::Font();
    return font.withHeight ((float) getHeight() * glyphScale / 2.7f);
}

void MainToolbarButton::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (3.0f, 4.0f, (float) juce::jmax (0, getWidth() - 6),
                                       (float) juce::jmax (0, getHeight() - 8));
    if (getState() != buttonNormal || getToggleState())
    {
        g.setColour (findColour (ColourKeys::toolbarHover));
        g.fillRoundedRectangle (area, 5.0f);
    }

    auto colour = findColour (getToggleState() ? ColourKeys::toolbarActiveText : ColourKeys::toolbarText);
    // A disabled button halves the alpha, so alpha 255 becomes 128.
    if (! isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * 0.5f)));
    g.setColour (colour);
    g.setFont (getGlyphFont());
    g.drawText (getButtonText(), area, juce::Justification::centred, true);
}

juce::String MainToolbarButton::getTooltip()
{
    const auto own = juce::TextButton::getTooltip();
    if (own.isNotEmpty())
        return own;
    return undoTooltip ? "Undo" : (redoTooltip ? "Redo" : juce::String());
}

} // namespace cmn
