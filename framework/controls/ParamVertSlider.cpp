/*
 * Builds the knob's vertical twin: a linear slider with no text box, bound to a host parameter,
 * that draws the strip frame for its value. Its bubble lives in a file-level pointer separate from
 * the knob's. Each press deletes and rebuilds that bubble, holding the mouse keeps it up, and the
 * bubble hides after the delay once released. The bubble attaches to this control's parent.
 */
#include "framework/controls/ParamVertSlider.h"

#include "framework/audio/PluginProcessor.h"

namespace cmn
{
namespace
{
// Kept apart from the knob's pointer, so pressing a vertical slider never deletes a knob's bubble.
std::unique_ptr<ParamVertSlider::PopupDisplayComponent> sliderBubble;
}

ParamVertSlider::KnobSlider::KnobSlider (ParamVertSlider& o)
    : juce::Slider (LinearVertical, NoTextBox), owner (o)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ParamVertSlider::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Unlike the knob, the base press runs before the bubble is rebuilt, so the new bubble shows
    // the value after the press.
    juce::Slider::mouseDown (e);
    deleteValuePopup();
    owner.showValuePopup();
    if (sliderBubble != nullptr)
        sliderBubble->stopTimer();
}

void ParamVertSlider::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    if (sliderBubble != nullptr)
        sliderBubble->startTimer (owner.bubbleHideDelayMs);
}

int ParamVertSlider::KnobSlider::getFrameForValue() const
{
    const auto n = owner.strip != nullptr ? owner.strip->getNumFrames() : 0;
    const auto start = getMinimum(), end = getMaximum();
    // Linear position in the range, ignoring any skew; an empty range gives 0. Example: a range of
    // 0..10 at 2.5 with 9 frames gives ceil(8 * 0.25) = 2.
    const auto p = end > start ? (getValue() - start) / (end - start) : 0.0;
    return (int) std::ceil ((n - 1) * p);
}

void ParamVertSlider::KnobSlider::paint (juce::Graphics& g)
{
    if (owner.strip == nullptr || ! owner.strip->hasImage())
    {
        juce::Slider::paint (g);
        return;
    }
    g.setColour (juce::Colour (isControlHighlighted (*this) ? highlightColour : normalColour));
    owner.strip->drawFrame (g, getFrameForValue(), getLocalBounds().toFloat());
}

//==============================================================================
ParamVertSlider::ParamVertSlider (PluginProcessor& p, juce::RangedAudioParameter& parameter, ControlImageStrip* s)
    : ParamControlBase (p, s), slider (*this), parameterId (parameter.paramID)
{
    attachment = bindSlider (slider, parameter, range);
    addAndMakeVisible (slider);
    slider.addListener (this);
}

ParamVertSlider::~ParamVertSlider()
{
    deleteValuePopup();
    slider.removeListener (this);
    attachment.reset();
}

void ParamVertSlider::resized()
{
    slider.setBounds (getLocalBounds());
}

void ParamVertSlider::sliderValueChanged (juce::Slider* s)
{
    if (s == &slider)
        updateValuePopup (slider.getTextFromValue (slider.getValue()));
}

void ParamVertSlider::showValuePopup()
{
    if (sliderBubble != nullptr)
        return;

    sliderBubble = std::make_unique<PopupDisplayComponent> (*this, slider, [this] { return bubbleHideDelayMs; });
    sliderBubble->onHideTimer = [] { deleteValuePopup(); };
    // If there is no parent, attachTo places the bubble on the desktop instead.
    sliderBubble->attachTo (getParentComponent(), bubbleAbove);
    updateValuePopup (slider.getTextFromValue (slider.getValue()));
    sliderBubble->setVisible (true);
}

void ParamVertSlider::updateValuePopup (const juce::String& text)
{
    if (sliderBubble != nullptr)
        sliderBubble->updateText (text);
}

ParamVertSlider::PopupDisplayComponent* ParamVertSlider::getValuePopup() noexcept
{
    return sliderBubble.get();
}

void ParamVertSlider::deleteValuePopup()
{
    auto old = std::move (sliderBubble);
    old.reset();
}

} // namespace cmn
