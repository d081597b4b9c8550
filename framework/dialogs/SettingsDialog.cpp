/*
 * Builds and lays out the settings dialog. The constructor sets the shared look and the search
 * toggle, then rebuildPages makes the pages, one toolbar button per page in a single radio group,
 * and a new search panel over those pages' properties panels. A page button swaps which page is
 * visible. Turning search on shows the search panel above the pages, and turning it off rebuilds
 * everything before hiding it. The destructor saves the settings file and drops the pages, buttons
 * and search panel before it clears the look.
 */
#include "framework/dialogs/SettingsDialog.h"

#include "framework/dialogs/DAWAudioSettingsPanel.h"
#include "framework/core/Fnv1a.h"
#include "framework/core/IAppAdapter.h"
#include "framework/look/KvLook.h"
#include "framework/resources/SettingsFile.h"
#include "framework/dialogs/StandaloneAudioSettingsPanel.h"

namespace cmn
{
SettingsDialog::SettingsDialog (juce::AudioProcessorEditor& e)
    : look (KvLook::getInstance()), processor (e.getAudioProcessor()), editor (&e)
{
    setLookAndFeel (look.get());
    // The dialog's own area takes no clicks; only its children do.
    setInterceptsMouseClicks (false, true);

    searchButton.setButtonText ("A");
    searchButton.glyphScale = 1.0f;
    searchButton.setClickingTogglesState (true);
    searchButton.onClick = [this] { searchButtonClicked(); };
    addAndMakeVisible (searchButton);

    rebuildPages();
    setSize (dialogWidth, dialogHeight);
}

SettingsDialog::~SettingsDialog()
{
    SettingsFile::getInstance()->save();
    // The children are destroyed while the look is still set, and the look is cleared only
    // afterwards.
    pages.clear();
    pageButtons.clear();
    searchPanel.reset();
    setLookAndFeel (nullptr);
}

void SettingsDialog::rebuildPages()
{
    pageButtons.clear();
    pages.clear();

    // With a standalone device manager the page edits devices; otherwise it edits the host-side
    // processor.
    if (auto* devices = IAppAdapter::getInstance()->standaloneDeviceManager)
        pages.push_back (std::make_unique<StandaloneAudioSettingsPanel> (*devices));
    else
        pages.push_back (std::make_unique<DAWAudioSettingsPanel> (*processor));

    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto button = std::make_unique<SettingsToolbarButton> ("C", "Audio");
        button->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (fnv1aId ("settings_toolbar_button"));
        // The index is captured by value, so each button opens its own page even after the loop
        // ends.
        button->onClick = [this, i] { showPage ((int) i); };
        addAndMakeVisible (*button);
        pageButtons.push_back (std::move (button));
    }

    juce::Array<PropertiesPanel*> panels;
    for (auto& page : pages)
    {
        addChildComponent (*page);
        if (auto* panel = page->getPropertiesPanel())
            panels.add (panel);
    }

    // The old search panel is replaced only after the old pages are gone. Its safe pointers then
    // read null, so its destructor skips them.
    searchPanel = std::make_unique<PropertiesSearchPanel> (panels);
    addChildComponent (*searchPanel);
    // The search panel covers the whole dialog, so the search button is brought back in front of
    // it.
    searchButton.toFront (false);

    // The previous page index is clamped to the new page count; with one page it becomes 0.
    currentPage = juce::jlimit (0, juce::jmax (0, (int) pages.size() - 1), currentPage);
    if (! pages.empty())
    {
        pageButtons[(size_t) currentPage]->setToggleState (true, juce::dontSendNotification);
        pages[(size_t) currentPage]->setVisible (true);
    }
    resized();
}

void SettingsDialog::showPage (int index)
{
    if (index < 0 || index >= (int) pages.size())
        return;
    // The current page is hidden before the new one is shown, so an index equal to currentPage
    // leaves that page visible.
    pages[(size_t) currentPage]->setVisible (false);
    pages[(size_t) index]->setVisible (true);
    currentPage = index;
    repaint();
}

void SettingsDialog::searchButtonClicked()
{
    if (searchButton.getToggleState())
    {
        searchPanel->setVisible (true);
        searchPanel->getSearchEditor().grabKeyboardFocus();
        return;
    }
    // The pages are rebuilt first; then the query is emptied with notification, so the new panel's
    // updateSearch clears its results.
    rebuildPages();
    searchPanel->setVisible (false);
    searchPanel->getSearchEditor().setText ({}, true);
}

void SettingsDialog::paint (juce::Graphics& g)
{
    paintSettingsFrame (g, *this);
}

void SettingsDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    searchButton.setBounds (4, 1, 38, 38);
    if (searchPanel != nullptr)
        searchPanel->setBounds (0, 0, w, h);
    if (! pages.empty())
    {
        // Buttons share the width between the 44 on the left and 52 on the right. For w = 690 and
        // one page, the button is 594 wide at x 44.
        const int c = (w - 96) / (int) pages.size();
        for (size_t i = 0; i < pageButtons.size(); ++i)
            pageButtons[i]->setBounds (44 + (int) i * c, 1, c, 38);
    }
    for (auto& page : pages)
        page->setBounds (0, barHeight, w, juce::jmax (0, h - barHeight));
}

} // namespace cmn
