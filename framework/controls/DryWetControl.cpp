/*
 * Binds a status-bar button to the dry/wet float parameter. The button listens to the parameter,
 * refreshes its value text through setValueTextAsync and opens a popup with one slider selector
 * for the same parameter. The listener is added only when the parameter is found, and it is
 * removed in the destructor after the popup is closed.
 */
#include "framework/controls/DryWetControl.h"

#include "framework/resources/IconGlyphs.h"
#include "framework/core/ParamIds.h"
#include "framework/audio/PluginProcessor.h"
#include "plugin_base/params/FloatParameter.h"

namespace cmn
{
DryWetControl::DryWetControl (juce::Component& ownerToUse, PluginProcessor& processorToUse)
    : StatusBarButton (ownerToUse, {}), processor (processorToUse)
{
    setIconGlyph (glyph::dryWet);
    setTooltip ("Dry/Wet");
    // A missing parameter, or one that is not a kvb::FloatParameter, leaves this null: the button
    // shows an empty text and listens to nothing.
    parameter = dynamic_cast<kvb::FloatParameter*> (processor.getParameterTree().getParameter (ParamIds::dryWet));
    if (parameter != nullptr)
    {
        parameter->addListener (this);
        setValueTextAsync();
    }
}

DryWetControl::~DryWetControl()
{
    closePopup();
    if (parameter != nullptr)
        parameter->removeListener (this);
}

juce::String DryWetControl::computeValueText()
{
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

void DryWetControl::parameterValueChanged (int parameterIndex, float)
{
    // Any thread, often the audio thread: only a flag here, the text is made on the message thread.
    if (parameter != nullptr && parameterIndex == parameter->getParameterIndex())
        setValueTextAsync();
}

std::unique_ptr<juce::Component> DryWetControl::createPopup()
{
    auto popup = std::make_unique<ButtonPopup> (owner, processor);
    // Repaints the button when the popup goes away, and is skipped if the button has already been
    // deleted.
    popup->onClose = [self = juce::Component::SafePointer<DryWetControl> (this)]
    {
        if (self != nullptr)
            self->repaint();
    };
    return popup;
}

DryWetControl::ButtonPopup::ButtonPopup (juce::Component& ownerToUse, PluginProcessor& processor)
    : SelectorPopup (ownerToUse, width), dryWet (ownerToUse, processor, ParamIds::dryWet)
{
    addItem (dryWet);
    finishItems();
}

DryWetControl::ButtonPopup::~ButtonPopup()
{
    callOnClose();
}

} // namespace cmn
