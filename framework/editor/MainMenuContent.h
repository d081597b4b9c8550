/*
 * Declares the side menu's body and its list box, nested in the editor so that the editor can
 * serve as the list's model.
 */
#pragma once

#include "framework/editor/PluginEditor.h"

namespace cmn
{

/** The main menu's body: the list of entries, whose model is the editor. */
class PluginEditor::MainMenuContent : public juce::Component
{
public:
    class MainMenuList : public juce::ListBox
    {
    public:
        explicit MainMenuList (MainMenuContent& content);

        void lookAndFeelChanged() override;
        void paint (juce::Graphics& g) override;
        void colourChanged() override;

        // Set this before the colours change to make colourChanged leave the list and its viewport
        // non-opaque.
        bool transparent = false;

    private:
        MainMenuContent& content;
        bool initialUpdateDone = false;
    };

    MainMenuContent (PluginEditor& editor, int rowHeight);

    void paint (juce::Graphics& g) override;
    void resized() override;

    MainMenuList& getList() noexcept { return list; }

private:
    PluginEditor& editor;
    // Declared after editor, so editor is already bound when the list is built.
    MainMenuList list { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
};

} // namespace cmn
