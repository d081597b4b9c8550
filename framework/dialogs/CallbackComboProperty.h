#pragma once

#include "framework/dialogs/PropertiesPanelProperty.h"

#include <functional>

namespace cmn
{
/** A row with a combo box that calls back with the chosen item, but not for the text it was
    built with. Items come from outside (device names the system reports) and may not be UTF-8:
    the box shows each one readable (kvb::ReadableText) and the callback gets the item as it
    was given, so that a device is opened by its own name. Message thread only. */
class CallbackComboProperty : public PropertiesPanelProperty
{
public:
    CallbackComboProperty (const juce::String& name, const juce::StringArray& items, const juce::String& text,
                           std::function<void (const juce::String&)> callback);

    std::unique_ptr<PropertiesPanelProperty> createCopy() override;
    void resized() override;

    std::function<void (const juce::String&)> callback;
    juce::StringArray items;
    juce::String initialText;
    juce::ComboBox comboBox;
};

} // namespace cmn
