#pragma once

#include "framework/look/LookWithCurrentTheme.h"
#include "framework/look/MainToolbarButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace cmn
{
class PluginEditor;

/** The strip along the top of the editor: main menu, undo and redo, the A/B comparison states
    with their sync button, the preset bar in the middle, and the view switch with the compact
    view's scale menu at the right. Message thread. */
class PluginToolbar : public juce::Component,
                      private juce::ChangeListener
{
public:
    /** Look of the input-muted warning: a red rounded fill, darker pressed, brighter hovered. */
    class InputMutedButtonLF : public LookWithCurrentTheme
    {
    public:
        static constexpr juce::uint32 fillArgb = 0xffff0000;

        void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                 bool highlighted, bool down) override;
    };

    static constexpr int slotWidth = 46;
    static constexpr int presetBarMaxWidth = 460;
    static constexpr int fullViewHeight = 32;
    static constexpr std::array<float, 4> menuScales { 0.75f, 1.0f, 1.25f, 1.5f };

    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The scale menu, its items ticked against `currentScale`; the scales above `largestFitting`
        are shown but disabled (the window would not fit the screen). */
    static juce::PopupMenu createScaleMenu (float currentScale, float largestFitting = menuScales.back());
    /** Acts on a choice of the scale menu shown while `shownScale` was in effect. */
    void applyScaleMenuResult (int result, float shownScale);

    MainToolbarButton& getMainMenuButton() noexcept { return mainMenuButton; }
    MainToolbarButton& getUndoButton() noexcept { return undoButton; }
    MainToolbarButton& getRedoButton() noexcept { return redoButton; }
    MainToolbarButton& getStateAButton() noexcept { return stateAButton; }
    MainToolbarButton& getStateBButton() noexcept { return stateBButton; }
    MainToolbarButton& getSyncAToBButton() noexcept { return syncAToBButton; }
    MainToolbarButton& getSyncBToAButton() noexcept { return syncBToAButton; }
    MainToolbarButton& getCompactViewButton() noexcept { return compactViewButton; }
    MainToolbarButton& getNormalViewButton() noexcept { return normalViewButton; }
    MainToolbarButton& getScaleButton() noexcept { return scaleButton; }
    juce::DrawableButton& getInputMutedButton() noexcept { return *inputMutedButton; }
    juce::Component& getPresetsComp() noexcept { return *presetsComp; }
    /** Replaces the empty placeholder by the product's preset bar; null keeps the placeholder. */
    void setPresetsComp (std::unique_ptr<juce::Component> presets);
    bool hasOwnPresetsComp() const noexcept { return ownPresetsComp; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void updateButtonStates();
    void showScaleMenu();
    bool isHostWindowMaximised() const;
    static bool isStandaloneWrapper();

    PluginEditor& editor;
    MainToolbarButton mainMenuButton, undoButton, redoButton, stateAButton, stateBButton,
        syncAToBButton, syncBToAButton;
    // The preset bar, made by the editor's factory (the product's preset bar, or an empty
    // placeholder where none is given).
    std::unique_ptr<juce::Component> presetsComp;
    MainToolbarButton compactViewButton, normalViewButton, scaleButton;
    std::unique_ptr<InputMutedButtonLF> inputMutedLF;
    std::unique_ptr<juce::DrawableButton> inputMutedButton;
    juce::ComponentDragger windowDragger;
    bool dragStarted = false;
    bool ownPresetsComp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};

} // namespace cmn
