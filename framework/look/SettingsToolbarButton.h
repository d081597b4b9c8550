#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A page tab of the settings dialog: an icon glyph and a bold title, on a rounded background
    while hovered or selected (a shade darker when selected). */
class SettingsToolbarButton : public juce::TextButton
{
public:
    SettingsToolbarButton (const juce::String& glyph, const juce::String& title);

    void paint (juce::Graphics& g) override;

    juce::String glyph;
    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToolbarButton)
};

} // namespace cmn
