/*
 * Paints a parameter control from a frame of its image strip, or fills it with a flat fallback
 * colour when there is no strip, image or frame, and reports where it sits inside the panel.
 */
#include "framework/ParamControlBase.h"

namespace cmn
{
ParamControlBase::ParamControlBase (PluginProcessor& p, ControlImageStrip* s)
    : processor (p), strip (s)
{
    // Without a strip, paint fills the whole bounds with the fallback colour, so the component can
    // be marked opaque.
    setOpaque (strip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

void ParamControlBase::paint (juce::Graphics& g)
{
    if (strip != nullptr && strip->hasImage() && frameIndex >= 0)
        strip->drawFrame (g, frameIndex, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (missingImageColour));
}

juce::Rectangle<int> ParamControlBase::getBoundsInPanel (int panelWidth, int panelHeight) const noexcept
{
    return strip != nullptr ? strip->getBoundsIn (panelWidth, panelHeight) : juce::Rectangle<int>();
}

bool isControlHighlighted (const juce::Component& c)
{
    if (! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled()))
        return false;

    // JUCE counts a touch or pen as over a component only while it drags.
    return c.isMouseOver (true);
}

} // namespace cmn
