/*
 * Builds the settings search view: a query field above a results panel. The results are refilled
 * from the source panels' sections on every edit and whenever a source panel broadcasts a change.
 * The source panels are held through safe pointers, so a panel deleted before this one is skipped
 * both while searching and on teardown. paintSettingsFrame draws the shared frame that both this
 * panel and the settings dialog paint under their content.
 */
#include "framework/dialogs/PropertiesSearchPanel.h"

#include "framework/resources/Themes.h"

namespace cmn
{
PropertiesSearchPanel::PropertiesSearchPanel (juce::Array<PropertiesPanel*> panels)
{
    addAndMakeVisible (results);
    addAndMakeVisible (searchEditor);
    // The hint gets a transparent colour because SearchEditor::paintOverChildren draws the hint
    // itself.
    searchEditor.setTextToShowWhenEmpty ("Type to search for settings", juce::Colours::transparentBlack);
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        searchEditor.setColour (id, juce::Colours::transparentBlack);
    searchEditor.setJustification (juce::Justification::centredLeft);
    searchEditor.setBorder ({ 0, 3, 5, 1 });
    searchEditor.onTextChange = [this] { updateSearch(); };

    for (auto* panel : panels)
    {
        sourcePanels.add (panel);
        // Each source panel's broadcast sends changeListenerCallback, which searches again.
        panel->addChangeListener (this);
    }
}

PropertiesSearchPanel::~PropertiesSearchPanel()
{
    // A SafePointer reads null once its panel is deleted, so only panels that still exist are
    // unregistered.
    for (auto& panel : sourcePanels)
        if (panel != nullptr)
            panel->removeChangeListener (this);
}

void PropertiesSearchPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A searched panel rebuilt its rows: the copies shown act through rows that are gone.
    updateSearch();
}

void PropertiesSearchPanel::updateSearch()
{
    // Old copies are dropped before any new ones are made, and an empty query leaves the results
    // empty.
    results.clear();
    const auto query = searchEditor.getText().toLowerCase();
    if (query.isEmpty())
        return;

    for (auto& panel : sourcePanels)
    {
        if (panel == nullptr)
            continue;
        for (auto& section : panel->getSections())
        {
            // A title match takes in the whole section. For example, "audio" matches "Audio
            // Output", so every row of that section is copied whatever the row's name.
            const bool titleMatches = section->getTitle().toLowerCase().contains (query);
            std::vector<std::unique_ptr<PropertiesPanelProperty>> copies;
            for (auto& row : section->rows)
                if (titleMatches || row->getName().toLowerCase().contains (query))
                    if (auto copy = row->createCopy())
                        copies.push_back (std::move (copy));
            if (! copies.empty())
                results.addSection (section->getTitle(), std::move (copies));
        }
    }
}

void PropertiesSearchPanel::paint (juce::Graphics& g)
{
    paintSettingsFrame (g, *this);
}

void PropertiesSearchPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The field starts after the search button at x 46 and is 96 narrower than the panel. It is 30
    // high unless the panel is under 42 high; at h = 30, for example, it gets 18.
    searchEditor.setBounds (fieldX, 5, juce::jmax (0, w - 96), h < 42 ? juce::jmax (0, h - 12) : fieldHeight);
    // The results start under the 40-pixel bar and take whatever height is left, never less than
    // zero.
    results.setBounds (0, resultsTop, w, juce::jmax (0, h - resultsTop));
}

void paintSettingsFrame (juce::Graphics& g, juce::Component& c)
{
    const float w = (float) c.getWidth(), h = (float) c.getHeight();
    g.setColour (c.findColour (ColourKeys::panelBackground));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 12.0f);

    const float barHeight = juce::jmin (h, 40.0f);
    // The corner is limited to half the bar's height and half its width, so the rounding fits. For
    // h = 20 the bar is 20 high and the corner is 10.
    const float corner = juce::jmin (12.0f, barHeight * 0.5f, w * 0.5f);
    juce::Path bar;
    bar.addRoundedRectangle (0.0f, 0.0f, w, barHeight, corner, corner, true, true, false, false);
    g.setColour (c.findColour (ColourKeys::toolbarBackground));
    g.fillPath (bar);

    // The line under the bar is always drawn at y = 40, even when the bar is shorter; it is
    // skipped only at zero width.
    if (w > 0.0f)
    {
        g.setColour (c.findColour (ColourKeys::outline));
        g.fillRect (0.0f, 40.0f, w, 1.0f);
    }
}

} // namespace cmn
