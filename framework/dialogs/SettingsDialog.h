#pragma once

#include "framework/dialogs/ISettingsDialogPanel.h"
#include "framework/look/MainToolbarButton.h"
#include "framework/dialogs/PropertiesSearchPanel.h"
#include "framework/look/SettingsToolbarButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace cmn
{
class KvLook;

/** The settings dialog's content: a row of page buttons, the pages, and a search button that
    lays a search over all pages' rows. Its one page, "Audio", edits the plug-in's latency and
    tail inside a host, and the audio devices inside the standalone application. Saves the
    settings file when it goes. Message thread only. */
class SettingsDialog : public juce::Component
{
public:
    static constexpr int dialogWidth = 690;
    static constexpr int dialogHeight = 500;
    static constexpr int barHeight = 40;

    explicit SettingsDialog (juce::AudioProcessorEditor& editor);
    ~SettingsDialog() override;

    void rebuildPages();
    void showPage (int index);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::shared_ptr<KvLook> look;
    juce::AudioProcessor* processor;
    juce::AudioProcessorEditor* editor;
    MainToolbarButton searchButton;
    std::unique_ptr<PropertiesSearchPanel> searchPanel;
    int currentPage = 0;
    std::vector<std::unique_ptr<ISettingsDialogPanel>> pages;
    std::vector<std::unique_ptr<SettingsToolbarButton>> pageButtons;

private:
    void searchButtonClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};

} // namespace cmn
