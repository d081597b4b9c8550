/*
 * Shared drawing and slider binding for the panel controls. paint draws the strip's frame at
 * frameIndex, or fills with missingImageColour when there is no strip, no image or no frame
 * chosen. bindSlider copies a parameter's range into a slider and creates the processor's
 * attachment, and getBoundsInPanel defers to the strip.
 */
#include "framework/controls/ParamControlBase.h"

#include "framework/audio/PluginProcessor.h"

namespace cmn
{
ParamControlBase::ParamControlBase (PluginProcessor& p, ControlImageStrip* s)
    : processor (p), strip (s)
{
    // Opaque only without a strip, because then paint fills every pixel, while a frame may leave
    // transparent margins.
    setOpaque (strip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

void ParamControlBase::paint (juce::Graphics& g)
{
    // frameIndex starts at -1, so a control paints the blue fill until a subclass chooses a frame,
    // even when it has an image.
    if (strip != nullptr && strip->hasImage() && frameIndex >= 0)
        strip->drawFrame (g, frameIndex, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (missingImageColour));
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
ParamControlBase::bindSlider (juce::Slider& slider, const juce::RangedAudioParameter& parameter, juce::NormalisableRange<double>& range)
{
    const auto& fr = parameter.getNormalisableRange();
    range = juce::NormalisableRange<double> (fr.start, fr.end, fr.interval, fr.skew, fr.symmetricSkew);
    range.interval = fr.interval;
    slider.setNormalisableRange (range);
    // A 0..100 range shows no decimals, while a range ending at 1 keeps the slider's default.
    if (juce::roundToInt (range.end) > 10)
        slider.setNumDecimalPlacesToDisplay (0);
    // The parameter's value is normalised; on a linear 0..100 range, 0.5 becomes 50.
    slider.setValue (range.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment (
        processor.createSliderAttachment (parameter.paramID, slider));
    // Comes after the attachment is created, so the setting made here is the one that remains.
    slider.setDoubleClickReturnValue (false, range.convertFrom0to1 (parameter.getDefaultValue()),
                                      juce::ModifierKeys::altModifier);
    return attachment;
}

juce::Rectangle<int> ParamControlBase::getBoundsInPanel (int panelWidth, int panelHeight) const noexcept
{
    return strip != nullptr ? strip->getBoundsIn (panelWidth, panelHeight) : juce::Rectangle<int>();
}

bool isControlHighlighted (const juce::Component& c)
{
    // A disabled component or a disabled direct parent never highlights; grandparents are not
    // checked.
    if (! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled()))
        return false;

    // JUCE counts a touch or pen as over a component only while it drags.
    return c.isMouseOver (true);
}

} // namespace cmn
