/*
 * Gives every main-area panel an opaque 250 x 250 starting size and fills it with the theme's
 * toolbar background colour.
 */
#include "framework/editor/PluginPanel.h"

#include "framework/resources/Themes.h"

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
