/*
 * Fills the switch with a toggle button bound to the host parameter through a button attachment
 * that the processor creates. Clicking flips the button's state, and the attachment passes it to
 * the parameter. The button draws strip frame 1 when on and frame 0 when off, and nothing when
 * there is no strip image.
 */
#include "framework/controls/ParamSwitch.h"

#include "framework/audio/PluginProcessor.h"

namespace cmn
{
ParamSwitch::SwitchButton::SwitchButton (ParamSwitch& o, const juce::String& name)
    : juce::Button (name), owner (o)
{
    setClickingTogglesState (true);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto* s = owner.getStrip();
    if (s == nullptr || ! s->hasImage())
        return;

    g.setColour (juce::Colour (highlighted ? highlightColour : normalColour));
    s->drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds().toFloat());
}

ParamSwitch::ParamSwitch (PluginProcessor& p, juce::RangedAudioParameter& parameter, ControlImageStrip* s)
    : ParamControlBase (p, s), button (*this, parameter.paramID), parameterId (parameter.paramID)
{
    // The attachment member owns the raw pointer that is returned.
    attachment.reset (processor.createButtonAttachment (parameterId, button));
    addAndMakeVisible (button);
}

ParamSwitch::~ParamSwitch()
{
    // Reset while the button it drives is still alive.
    attachment.reset();
}

void ParamSwitch::resized()
{
    button.setBounds (getLocalBounds());
}

void ParamSwitch::setTooltip (const juce::String& text)
{
    ParamControlBase::setTooltip (text);
    button.setTooltip (text);
}

} // namespace cmn
