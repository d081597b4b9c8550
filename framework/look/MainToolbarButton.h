#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A toolbar button whose text is one icon-font glyph, on a rounded background while hovered,
    pressed or toggled on. */
class MainToolbarButton : public juce::TextButton
{
public:
    MainToolbarButton();

    /** The glyph's font: the icon font at height x glyph scale / 2.7. */
    juce::Font getGlyphFont() const;

    void paint (juce::Graphics& g) override;
    /** Without a tooltip of its own: "Undo" or "Redo" by the flags below. */
    juce::String getTooltip() override;

    /** The tooltip names the next undo or redo step when set. */
    bool undoTooltip = false;
    bool redoTooltip = false;
    /** Enlarges the glyph; 1 draws it at a height of button height / 2.7. */
    float glyphScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbarButton)
};

} // namespace cmn
