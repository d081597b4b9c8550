#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A wide row button with a caption (its button text) and an icon glyph at the right end of
    the caption area, on a rounded panel whose corners stay square where it connects. */
class WidePanelButton : public juce::TextButton
{
public:
    WidePanelButton (const juce::String& glyph, int glyphHeight, int glyphColourId);

    /** The glyph's cell: 24 wide at the right end of the caption area, narrower when the button is. */
    juce::Rectangle<int> getGlyphArea() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    juce::String glyph;
    int glyphHeight;
    int glyphColourId;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidePanelButton)
};

} // namespace cmn
