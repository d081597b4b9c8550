#pragma once

#include "framework/look/SmallIconButton.h"
#include "framework/resources/Themes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A one-line query field with a clear button at its right, used by the settings search and the
    preset search window. Message thread. */
class SearchEditor : public juce::TextEditor
{
public:
    SearchEditor();
    ~SearchEditor() override;

    /** Width of the clear button at the field's right edge (less when the field is narrower). */
    static constexpr int clearButtonWidth = 30;
    static constexpr float cornerSize = 5.0f;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    ColourKey backgroundColourKey = ColourKeys::toolbarHover;
    SmallIconButton clearButton { "$" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};

} // namespace cmn
