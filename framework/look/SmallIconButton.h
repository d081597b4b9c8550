#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A small inline icon (such as a search field's clear button): its text is one icon-font
    glyph, lighter while hovered, grey while disabled. */
class SmallIconButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** The glyph's colour in the button's present state. */
    juce::Colour getGlyphColour() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    /** Set by the owner; negative means the box height / 1.2. */
    int glyphHeight = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallIconButton)
};

} // namespace cmn
