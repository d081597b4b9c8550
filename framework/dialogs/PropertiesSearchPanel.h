#pragma once

#include "framework/dialogs/PropertiesPanel.h"
#include "framework/dialogs/SearchEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Searches the rows of several properties panels by a lower-cased substring of the row name or
    its section title, and shows copies of the matching rows. When a searched panel rebuilds its
    rows, the search runs again, so no copy outlives the row it acts through. Message thread only. */
class PropertiesSearchPanel : public juce::Component, private juce::ChangeListener
{
public:
    static constexpr int fieldX = 46;
    static constexpr int fieldHeight = 30;
    static constexpr int resultsTop = 40;

    explicit PropertiesSearchPanel (juce::Array<PropertiesPanel*> panels);
    ~PropertiesSearchPanel() override;

    void updateSearch();

    void paint (juce::Graphics&) override;
    void resized() override;

    SearchEditor& getSearchEditor() noexcept { return searchEditor; }
    PropertiesPanel& getResults() noexcept { return results; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    PropertiesPanel results;
    SearchEditor searchEditor;
    juce::Array<juce::Component::SafePointer<PropertiesPanel>> sourcePanels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSearchPanel)
};

/** The settings dialog's frame, also drawn under the search panel: a rounded card in the panel
    background, a top bar of 40 and its lower edge. */
void paintSettingsFrame (juce::Graphics& g, juce::Component& c);

} // namespace cmn
