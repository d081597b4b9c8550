#pragma once

#include "framework/dialogs/CallbackComboProperty.h"

namespace cmn
{
/** A combo row with a "Test" button beside the box; the page that builds it sets the button's
    click. A copy has no button. Message thread only. */
class CallbackComboPropertyWithTestButton : public CallbackComboProperty
{
public:
    CallbackComboPropertyWithTestButton (const juce::String& name, const juce::StringArray& items,
                                         const juce::String& text, std::function<void (const juce::String&)> callback);

    std::unique_ptr<PropertiesPanelProperty> createCopy() override;
    void resized() override;

    juce::TextButton testButton { "Test" };
};

} // namespace cmn
