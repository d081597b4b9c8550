#pragma once

#include "plugin_base/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kvb
{
/** The preset selector: a combo box that shows the current preset's name ("*" when changed),
    a menu of every preset grouped by vendor and category followed by preset commands, optional
    previous/next buttons and an inline field for naming a new preset.

    Message thread, except presetStateChanged, which may come from any thread and only
    schedules the name's refresh. */
class PresetsComp : public juce::Component, public PresetManager::Listener, public juce::AsyncUpdater
{
public:
    /** The selector's own colour ids (not JUCE ids). */
    enum ColourIds
    {
        backgroundColourId = 0,
        textColourId = 1,
        highlightColourId = 2,
    };

    /** The combo box: arrow keys step through the presets. */
    class PresetComboBox : public juce::ComboBox
    {
    public:
        PresetComboBox (const juce::String& name, PresetManager& manager);
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        PresetManager& manager;
    };

    static constexpr const char* noPresetText = "No Preset selected...";
    static constexpr int stepButtonWidth = 20;

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    /** Asks for the user preset folder and sets it; onDone runs afterwards, after a cancel too. */
    virtual void chooseUserPresetFolder (std::function<void()> onDone);
    virtual int addPresetItems (int lastId);
    virtual int addEditItems (int lastId);
    virtual int addClipboardItems (int lastId);
    virtual int addFolderItems (int lastId);
    virtual void showNameEditor();
    /** Schedules the shown name's refresh; the name is built on the message thread. */
    virtual void updateDisplayedName();
    virtual void loadLoosePreset (std::unique_ptr<Preset> preset);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void presetListChanged() override;
    void presetStateChanged() override;
    void presetLoaded() override;
    void handleAsyncUpdate() override;

    /** The text the combo box is to show: the current preset's name, "*" when changed. */
    juce::String makeDisplayedName() const;

    PresetComboBox& getComboBox() noexcept { return *comboBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Button* getPrevButton() const noexcept { return prevButton.get(); }
    juce::Button* getNextButton() const noexcept { return nextButton.get(); }
    PresetManager& getManager() noexcept { return manager; }

    void saveUnderName (const juce::String& relativeName);
    void commitNameEditor();
    void deleteCurrentPreset();
    void browseForPresetFile();
    /** Loads the preset in a text read from the clipboard ("Paste Preset"); text that holds no
        preset does nothing. */
    void pastePreset (const juce::String& text);
    static void showLoadFailure();

    /** Opens a folder in the file browser. The base library has no launcher of its own: the
        layer that has one sets it; while unset, the folder command does nothing. */
    std::function<void (const juce::File&)> openFolder;

    /** A typed name as one legal file-name component, empty when nothing usable is left. */
    static juce::String legalFileName (const juce::String& typed);

protected:
    void configureStepButton (juce::Button& button, bool isNext);
    /** Clears the root menu and runs the four builders. */
    void rebuildWithBuilders();
    int addMenuItem (juce::PopupMenu& menu, int lastId, const juce::String& text, std::function<void()> command);
    /** A menu entry that loads the preset under this key, if it is still the same preset. */
    juce::PopupMenu::Item makePresetItem (int key, const Preset& preset);
    /** The host for a message box: the top-level component holding the selector. */
    juce::Component* dialogParent();

    PresetManager& manager;
    std::unique_ptr<PresetComboBox> comboBox;
    juce::TextEditor nameEditor;
    std::unique_ptr<juce::Button> prevButton, nextButton;
    std::shared_ptr<juce::FileChooser> fileChooser;
    juce::String displayedName;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsComp)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComp)
};

} // namespace kvb
