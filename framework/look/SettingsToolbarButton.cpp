/*
 * Paints a settings-page tab as an icon glyph followed by a bold title, both 13.5 high and centred
 * together as one attributed string. The rounded fill appears on hover, where only the button
 * itself counts and not its children, or while the tab is toggled on.
 */
#include "framework/look/SettingsToolbarButton.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/Themes.h"

namespace cmn
{
SettingsToolbarButton::SettingsToolbarButton (const juce::String& glyphText, const juce::String& titleText)
    : juce::TextButton (juce::String()), glyph (glyphText), title (titleText)
{
}

void SettingsToolbarButton::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (2.0f, 4.0f, (float) juce::jmax (0, getWidth() - 4),
                                       (float) juce::jmax (0, getHeight() - 8));
    if (isMouseOver (false) || getToggleState())
    {
        auto fill = findColour (ColourKeys::toolbarHover);
        if (getToggleState())
        {
            // A toggled tab scales each colour channel down and truncates it, keeping alpha: a
            // channel of 205 becomes 200.
            auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.9756098f); };
            fill = juce::Colour (darker (fill.getRed()), darker (fill.getGreen()), darker (fill.getBlue()), fill.getAlpha());
        }
        g.setColour (fill);
        g.fillRoundedRectangle (area, 5.0f);
    }

    const auto colour = findColour (ColourKeys::toolbarText);
    const auto* fonts = Fonts::getCurrent();
    juce::AttributedString runs;
    runs.setJustification (juce::Justification::centred);
    // When no fonts are loaded, the default font and a plain bold font stand in.
    runs.append (glyph, (fonts != nullptr ? fonts->getIconFont() : juce::Font()).withHeight (13.5f), colour);
    runs.append ("  " + title, (fonts != nullptr ? fonts->getBoldFont() : juce::Font (juce::Font::bold)).withHeight (13.5f),
                 colour);
    runs.draw (g, area);
}

} // namespace cmn
