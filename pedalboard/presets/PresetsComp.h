#pragma once

#include "framework/dialogs/FloatingWindow.h"
#include "framework/look/KvLook.h"
#include "pedalboard/presets/PresetManager.h"
#include "pedalboard/presets/PresetSearchWindow.h"
#include "pedalboard/presets/PresetsSaveDialog.h"
#include "plugin_base/presets/PresetsComp.h"

namespace gsc
{
/** The plug-in's preset bar in the editor's toolbar: the current preset's name between two step
    buttons, a menu of the presets grouped by vendor and category under a row of preset actions,
    and two in-editor windows, one to name a preset for saving and one to search the presets.
    Message thread, except presetLoaded (see there). */
class PresetsComp : public kvb::PresetsComp
{
public:
    class PresetActionToolbar;

    /** Id of the action row in the menu; preset entries use their key + 1. */
    static constexpr int toolbarItemId = -1;
    static constexpr int toolbarIdealWidth = 60, toolbarIdealHeight = 32;
    static constexpr int searchDefaultHeight = 400;
    /** Room the editor keeps around the search window. */
    static constexpr int searchEditorMargin = 70;

    static constexpr const char* overwriteQuestion = "You are about to overwrite an existing preset! Are you sure you want to continue?";
    static constexpr const char* deleteQuestion = "Are you sure you want to delete this preset? This operation cannot be undone.";
    static constexpr const char* missingFileMessage = "Unable to find preset file!";

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    void rebuildMenu();
    int addPresetItems (int lastId) override;
    void loadLoosePreset (std::unique_ptr<kvb::Preset> preset) override;

    /** The save form's result: saves under the name and category, asking before it overwrites
        another preset's file. */
    void savePresetWithInfo (const PresetSaveInfo& info);
    static void saveWithOverwriteCheck (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                        const PresetSaveInfo& info);
    void deleteCurrentPreset();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void presetListChanged() override;
    /** May come from a thread restoring the plug-in state: the menu is rebuilt under the message
        manager lock, or posted when the lock cannot be had. */
    void presetLoaded() override;
    /** A listed preset whose file changed or went away: says so over the editor. */
    void presetLoadFailed() override;

    /** The editor that hosts message boxes, else the bar's parent; none without a parent. */
    juce::Component* findDialogHost();

    PresetManager& presetManager;
    cmn::FloatingWindow<PresetsSaveDialog, true> saveWindow;
    cmn::FloatingWindow<PresetSearchWindow, false> searchWindow;
    PresetActionToolbar* getActionToolbar() const noexcept { return actionToolbar.get(); }

private:
    static void commitSave (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager, const PresetSaveInfo& info);
    void applyColours();

    std::unique_ptr<PresetActionToolbar> actionToolbar;
    std::shared_ptr<cmn::KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComp)
};

} // namespace gsc
