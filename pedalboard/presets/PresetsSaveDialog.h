#pragma once

#include "plugin_base/presets/Preset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace gsc
{
/** What the save form hands over. */
struct PresetSaveInfo
{
    juce::String name;
    juce::String category;
    bool isPublic = false;
    /** The edited preset's file, which the receiver removes once the preset is saved elsewhere;
        empty for a new preset. */
    juce::String previousPath;
};

/** The form in which the user names a preset before it is saved: "Preset Saving" for a new one,
    "Preset Editing" for the current user preset. It hands the names to onSave and hides its
    window; it saves and deletes nothing itself. Message thread. */
class PresetsSaveDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 200;
    static constexpr int rowHeight = 32, buttonRowHeight = 28, bottomMargin = 8, buttonGap = 5;

    PresetsSaveDialog();

    /** Sets the mode and the fields; preset is none for a new preset, path the edited preset's
        file. */
    void prepare (const kvb::Preset* preset, const juce::String& path);

    /** Refuses an empty name with a message; otherwise hands over and hides the window. */
    void confirm (const juce::String& path);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isNewPreset() const noexcept { return isNew; }

    /** Shows a message over a component (the in-editor dialog); set by whoever hosts the form. */
    std::function<void (juce::Component* host, const juce::String& message)> showMessage;

    std::function<void (const PresetSaveInfo&)> onSave;
    juce::Label nameLabel, categoryLabel;
    juce::TextEditor nameEditor, categoryEditor;
    juce::ToggleButton publicToggle { "Public" };
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

private:
    void style();
    void hideWindow();

    bool isNew = true;
    juce::String previousPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsSaveDialog)
};

} // namespace gsc
