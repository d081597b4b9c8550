/*
 * Builds the side menu's body, a list box whose rows come from the editor as its model. The list
 * takes its colours from the toolbar theme keys and sits in a component that paints the same
 * background behind it. The list fetches its rows on its first paint and can be made see-through.
 */
#include "framework/editor/MainMenuContent.h"

#include "framework/resources/Themes.h"

namespace cmn
{

PluginEditor::MainMenuContent::MainMenuList::MainMenuList (MainMenuContent& c) : juce::ListBox ({}, nullptr), content (c)
{
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    const auto background = findColour (ColourKeys::toolbarBackground);
    setColour (juce::ListBox::backgroundColourId, background);
    setColour (juce::ListBox::outlineColourId, background);
    setColour (juce::ListBox::textColourId, findColour (ColourKeys::toolbarText));
}

void PluginEditor::MainMenuContent::MainMenuList::paint (juce::Graphics&)
{
    // The first paint calls updateContent once, so rows are fetched only after the list is on
    // screen. Later paints draw nothing here, and the parent's fill shows through.
    if (! initialUpdateDone)
    {
        initialUpdateDone = true;
        updateContent();
    }
}

void PluginEditor::MainMenuContent::MainMenuList::colourChanged()
{
    // When transparent, the list and its viewport become non-opaque, and the base handling, which
    // would apply the background colour again, is skipped.
    if (transparent)
    {
        setOpaque (false);
        getViewport()->setOpaque (false);
        repaint();
        return;
    }
    juce::ListBox::colourChanged();
}

PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& e, int rowHeight) : editor (e)
{
    setOpaque (true);
    list.lookAndFeelChanged();
    list.setWantsKeyboardFocus (false);
    list.setModel (&editor);
    // The row height is clamped to at least one pixel, so 0 becomes 1. The same value is the
    // viewport's vertical step, so one step scrolls one row.
    const int h = juce::jmax (1, rowHeight);
    list.setRowHeight (h);
    list.getViewport()->setSingleStepSizes (20, h);
    addAndMakeVisible (list);
    setSize (250, 64);
    setWantsKeyboardFocus (false);
}

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::toolbarBackground));
}

void PluginEditor::MainMenuContent::resized()
{
    list.setBounds (getLocalBounds());
}

} // namespace cmn
