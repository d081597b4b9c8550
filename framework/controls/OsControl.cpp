/*
 * Binds a status-bar button to the oversampling factor choice and opens a popup of five choice
 * selectors. The popup stacks factor, mode, the render-same switch, render factor and render mode.
 * It records the y that itemPlaced reports for the switch, and applyCollapseRule cuts the popup to
 * that height while the switch is on, or gives it the full height when it is off. The rule runs
 * once after the first layout and again on each change of the switch.
 */
#include "framework/controls/OsControl.h"

#include "framework/resources/IconGlyphs.h"
#include "framework/core/ParamIds.h"
#include "framework/audio/PluginProcessor.h"

namespace cmn
{
OsControl::OsControl (juce::Component& ownerToUse, PluginProcessor& processorToUse)
    : StatusBarButton (ownerToUse, {}), processor (processorToUse)
{
    setIconGlyph (glyph::oversampling);
    setTooltip ("Oversampling");
    // A missing or non-choice parameter leaves this null, and the value text is then empty.
    parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter (ParamIds::osFactor));
    if (parameter != nullptr)
    {
        parameter->addListener (this);
        setValueTextAsync();
    }
}

OsControl::~OsControl()
{
    closePopup();
    if (parameter != nullptr)
        parameter->removeListener (this);
}

juce::String OsControl::computeValueText()
{
    if (parameter == nullptr)
        return {};
    // An index outside the choices reads as an empty text.
    return parameter->choices[parameter->getIndex()];
}

void OsControl::parameterValueChanged (int parameterIndex, float)
{
    if (parameter != nullptr && parameterIndex == parameter->getParameterIndex())
        setValueTextAsync();
}

std::unique_ptr<juce::Component> OsControl::createPopup()
{
    auto popup = std::make_unique<ButtonPopup> (owner, processor);
    popup->onClose = [self = juce::Component::SafePointer<OsControl> (this)]
    {
        if (self != nullptr)
            self->repaint();
    };
    return popup;
}

//==============================================================================
OsControl::ButtonPopup::ButtonPopup (juce::Component& ownerToUse, PluginProcessor& processor)
    : SelectorPopup (ownerToUse, width),
      factor (ownerToUse, processor, ParamIds::osFactor),
      mode (ownerToUse, processor, ParamIds::osMode),
      renderSame (ownerToUse, processor, ParamIds::osRenderSame),
      renderFactor (ownerToUse, processor, ParamIds::osRenderFactor),
      renderMode (ownerToUse, processor, ParamIds::osRenderMode)
{
    // The order of addItem sets the item indices; itemPlaced relies on the render-same switch
    // being index 2.
    for (auto* s : { &factor, &mode, &renderSame, &renderFactor, &renderMode })
        addItem (*s);
    finishItems();
    // Lays the items out once so that the collapsed height is known.
    resized();
    // Must follow resized(): before it, collapsedHeight is still 0 and the popup would collapse to
    // nothing.
    applyCollapseRule();
    // The selector calls this from the message loop after the switch changed.
    renderSame.onChange = [this] { applyCollapseRule(); };
}

OsControl::ButtonPopup::~ButtonPopup()
{
    callOnClose();
}

void OsControl::ButtonPopup::itemPlaced (int index, int y)
{
    // Index 2 is renderSame in the order the items were added above.
    if (index == 2)
        collapsedHeight = y;
}

void OsControl::ButtonPopup::applyCollapseRule()
{
    // A parameter that is neither bool nor choice leaves the popup collapsed.
    bool on = true;
    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (renderSame.getParameter()))
        on = toggle->get();
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (renderSame.getParameter()))
        on = choice->getIndex() != 0;
    // Keeps the width; only the height switches between the two values.
    setSize (getWidth(), on ? collapsedHeight : fullHeight);
}

} // namespace cmn
