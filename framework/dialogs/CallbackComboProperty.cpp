#include "framework/dialogs/CallbackComboProperty.h"

#include "framework/look/KvLook.h"

namespace cmn
{
CallbackComboProperty::CallbackComboProperty (const juce::String& name, const juce::StringArray& itemTexts,
                                              const juce::String& text,
                                              std::function<void (const juce::String&)> onChoice)
    : PropertiesPanelProperty (name), callback (std::move (onChoice)), items (itemTexts), initialText (text)
{
    comboBox.addItemList (items, 1);
    comboBox.getProperties().set (KvLook::styleProperty, "Inspector");
    comboBox.setText (initialText, juce::sendNotificationAsync);
    // Runs last in the handler: a callback may rebuild the page and delete this row.
    comboBox.onChange = [this]
    {
        if (comboBox.getText() != initialText && callback)
            callback (comboBox.getText());
    };
    addAndMakeVisible (comboBox);
}

std::unique_ptr<PropertiesPanelProperty> CallbackComboProperty::createCopy()
{
    return std::make_unique<CallbackComboProperty> (getName(), items, initialText, callback);
}

void CallbackComboProperty::resized()
{
    comboBox.setBounds (getValueArea());
}

} // namespace cmn
