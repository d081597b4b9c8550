/*
 * Shows the raw items as readable combo entries while keeping the raw list, and maps a selection
 * back to its raw item by index before calling back.
 */
#include "framework/dialogs/CallbackComboProperty.h"

#include "framework/look/KvLook.h"
#include "plugin_base/io/ReadableText.h"

namespace cmn
{
CallbackComboProperty::CallbackComboProperty (const juce::String& name, const juce::StringArray& itemTexts,
                                              const juce::String& text,
                                              std::function<void (const juce::String&)> onChoice)
    : PropertiesPanelProperty (name), callback (std::move (onChoice)), items (itemTexts), initialText (text)
{
    for (int i = 0; i < items.size(); ++i)
        comboBox.addItem (kvb::ReadableText::of (items[i]), i + 1);
    comboBox.getProperties().set (KvLook::styleProperty, "Inspector");
    // The asynchronous change this sends is dropped by onChange when it resolves to initialText.
    comboBox.setText (kvb::ReadableText::of (initialText), juce::sendNotificationAsync);
    // Runs last in the handler: a callback may rebuild the page and delete this row.
    comboBox.onChange = [this]
    {
        const auto index = comboBox.getSelectedItemIndex();
        // With no matching item, the shown text is passed on as it is.
        const auto chosen = index >= 0 ? items[index] : comboBox.getText();
        if (chosen != initialText && callback)
            callback (chosen);
    };
    addAndMakeVisible (comboBox);
}

std::unique_ptr<PropertiesPanelProperty> CallbackComboProperty::createCopy()
{
    // The copy shares the callback, the items and the initial text.
    return std::make_unique<CallbackComboProperty> (getName(), items, initialText, callback);
}

void CallbackComboProperty::resized()
{
    comboBox.setBounds (getValueArea());
}

} // namespace cmn
