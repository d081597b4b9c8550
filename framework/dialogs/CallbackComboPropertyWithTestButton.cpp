/*
 * Splits the combo row's value area between the combo box and a test button at its right.
 */
#include "framework/dialogs/CallbackComboPropertyWithTestButton.h"

namespace cmn
{
CallbackComboPropertyWithTestButton::CallbackComboPropertyWithTestButton (
    const juce::String& name, const juce::StringArray& itemTexts, const juce::String& text,
    std::function<void (const juce::String&)> onChoice)
    : CallbackComboProperty (name, itemTexts, text, std::move (onChoice))
{
    testButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (testButton);
}

std::unique_ptr<PropertiesPanelProperty> CallbackComboPropertyWithTestButton::createCopy()
{
    return std::make_unique<CallbackComboProperty> (getName(), items, initialText, callback);
}

void CallbackComboPropertyWithTestButton::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = getValueArea().getWidth();
    // For a width of 400 and a value area of 200, t is 70. The button sits at 338 with width 54,
    // inset 5 from the row's top and bottom, and the box takes 200 to 330.
    const int t = juce::jmin (c, 70);
    testButton.setBounds (w - t + 8, 5, juce::jmax (0, t - 16), juce::jmax (0, h - 10));
    comboBox.setBounds (w - c, 0, c - t, h);
}

} // namespace cmn
