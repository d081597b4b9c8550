/*
 * Paints the button as one icon-font glyph whose colour follows its state. The checks run in
 * order: disabled gives grey, toggled on gives the active toolbar colour, and otherwise the
 * toolbar text colour is used, lightened while hovered.
 */
#include "framework/look/SmallIconButton.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/Themes.h"

namespace cmn
{
juce::Colour SmallIconButton::getGlyphColour() const
{
    if (! isEnabled())
        return juce::Colour (0xff808080);
    if (getToggleState())
        return findColour (ColourKeys::toolbarActiveText);

    const auto plain = findColour (ColourKeys::toolbarText);
    if (! isMouseOver (false))
        return plain;
    // Each channel moves 44% of the way to 255 and is truncated, with alpha kept: 0 becomes 113,
    // and 128 becomes 255 - 127 × 0.5556 = 184.4, giving 184.
    auto lighter = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.5555556f); };
    return juce::Colour (lighter (plain.getRed()), lighter (plain.getGreen()), lighter (plain.getBlue()), plain.getAlpha());
}

// Only the look changes on hover: the button's own state machine is left alone.
void SmallIconButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SmallIconButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SmallIconButton::paint (juce::Graphics& g)
{
    drawIconGlyph (g, getButtonText(), getLocalBounds(), getGlyphColour(), glyphHeight);
}

} // namespace cmn
