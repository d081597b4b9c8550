#pragma once

#include "framework/look/MainToolbarButton.h"
#include "pedalboard/presets/PresetsComp.h"

namespace gsc
{
/** The row of preset actions at the top of the preset bar's menu: save, save as, delete, open
    the preset folder, reload and search. A click closes the menu, then runs the action.
    Message thread. */
class PresetsComp::PresetActionToolbar : public juce::Component
{
public:
    static constexpr int sideInset = 4;

    explicit PresetActionToolbar (PresetsComp& owner);
    ~PresetActionToolbar() override;

    void resized() override;

    /** True when the current preset belongs to the user (save and delete apply). */
    bool currentIsUserPreset() const;

    // The actions, as the buttons run them once the menu is closed.
    void editAndSave();
    void saveAsNew();
    void deletePreset();
    void openFolder();
    void reload();
    void openSearch();

    PresetsComp& owner;
    PresetManager& presetManager;
    std::unique_ptr<cmn::MainToolbarButton> saveButton, saveAsButton, deleteButton, openFolderButton, resetButton, searchButton;

private:
    std::unique_ptr<cmn::MainToolbarButton> makeButton (const char* glyph, const char* tooltip, void (PresetActionToolbar::*action)());

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetActionToolbar)
};

} // namespace gsc
