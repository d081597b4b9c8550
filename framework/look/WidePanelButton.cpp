/*
 * Paints a wide button as a rounded panel with a 1-pixel outline, a left-aligned caption and an
 * optional icon glyph. Corners go square on any side where the button connects. Hover switches the
 * fill colour, so entering and leaving only repaint.
 */
#include "framework/look/WidePanelButton.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/Themes.h"

namespace cmn
{
WidePanelButton::WidePanelButton (const juce::String& glyphText, int height, int colourId)
    : juce::TextButton (juce::String()), glyph (glyphText), glyphHeight (height), glyphColourId (colourId)
{
}

juce::Rectangle<int> WidePanelButton::getGlyphArea() const
{
    // The caption area starts at x = 12 and is width - 24 wide. The glyph cell is at most 24 wide
    // and ends at the caption area's right edge. At width 200 the cell is x = 164..188; at width
    // 30 it shrinks to 6 wide at x = 12.
    const int available = juce::jmax (0, getWidth() - 24);
    const int cell = juce::jmin (available, 24);
    return { available - cell + 12, 2, cell, juce::jmax (0, getHeight() - 4) };
}

void WidePanelButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void WidePanelButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void WidePanelButton::paint (juce::Graphics& g)
{
    const bool left = isConnectedOnLeft(), right = isConnectedOnRight();
    const bool top = isConnectedOnTop(), bottom = isConnectedOnBottom();
    juce::Path body;
    // The half-pixel inset keeps the 1-pixel stroke inside the bounds. A corner stays rounded only
    // when neither side meeting there is connected; the top-left corner needs neither left nor
    // top.
    body.addRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, 8.0f, 8.0f,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    g.setColour (findColour (isMouseOver (false) ? ColourKeys::panelBackgroundActive : ColourKeys::panelForeground));
    g.fillPath (body);
    g.setColour (findColour (ColourKeys::popupMenuOutline));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    drawText15 (g, getButtonText(), { 12, 2, juce::jmax (0, getWidth() - 24), juce::jmax (0, getHeight() - 4) },
                findColour (ColourKeys::panelText), 0, juce::Justification::centredLeft);

    if (glyph.isNotEmpty())
        drawIconGlyph (g, glyph, getGlyphArea(), findColour (glyphColourId), glyphHeight);
}

} // namespace cmn
