/*
 * A 250 by 250 opaque panel of the editor, filled with the theme's toolbar background colour.
 */
#include "framework/PluginPanel.h"

#include "framework/Themes.h"

namespace cmn
{

PluginPanel::PluginPanel (PluginEditor* e) : editor (e)
{
    setOpaque (true);
    setSize (250, 250);
}

void PluginPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::toolbarBackground));
}

} // namespace cmn
