/*
 * Builds the right-hand column: an opaque body in a fixed dark colour, with a close button pinned
 * to its top-right corner whose click only hides the column.
 */
#include "framework/editor/PluginRightPanel.h"

#include "framework/resources/BinResManager.h"

namespace cmn
{

PluginRightPanel::PluginRightPanel (PluginEditor* e) : editor (e)
{
    setOpaque (true);
    closeButton = createSvgIconButton (64012, juce::Colour (0xff708499), juce::Colour (0xfffcfcfc),
                                       juce::Colour (0xff708499), juce::Colour (0x80708499), juce::Colour (0xff6ab2f2));
    closeButton->setOpaque (false);
    closeButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffff0000));
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);
    setSize (250, 250);
}

void PluginRightPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));
}

void PluginRightPanel::resized()
{
    // The indent is set only when it differs, so repeated resizes leave the button alone.
    if (closeButton->getEdgeIndent() != 7)
        closeButton->setEdgeIndent (7);
    // The 26-pixel button sits 2 pixels in from the top and right edges; at width 250 it spans x
    // 222 to 248.
    closeButton->setBounds (getWidth() - 28, 2, 26, 26);
}

} // namespace cmn
