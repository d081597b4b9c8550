#pragma once

#include "framework/controls/ParamRotaryKnob.h"

namespace cmn
{
/** The knob's vertical twin: a linear vertical film-strip slider bound to a host parameter,
    with a value bubble of its own kind (one per process). Message thread.
*/
class ParamVertSlider : public ParamControlBase,
                        public juce::Slider::Listener
{
public:
    class KnobSlider : public juce::Slider
    {
    public:
        explicit KnobSlider (ParamVertSlider& owner);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        /** Frame of the value, linear in the range (no skew). */
        int getFrameForValue() const;

    private:
        ParamVertSlider& owner;
    };

    /** Same bubble as the knob's, kept apart so the two kinds never replace each other. */
    class PopupDisplayComponent : public ParamRotaryKnob::PopupDisplayComponent
    {
    public:
        using ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent;
    };

    /** Takes ownership of the strip. */
    ParamVertSlider (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamVertSlider() override;

    void resized() override;
    void paint (juce::Graphics&) override {}
    void sliderValueChanged (juce::Slider* s) override;

    void showValuePopup();
    void updateValuePopup (const juce::String& text);

    KnobSlider& getSlider() noexcept { return slider; }
    void setBubbleAbove (bool above) { bubbleAbove = above; }
    void setBubbleHideDelay (int ms) { bubbleHideDelayMs = ms; }

    static PopupDisplayComponent* getValuePopup() noexcept;
    static void deleteValuePopup();

private:
    KnobSlider slider;
    juce::String parameterId;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool bubbleAbove = true;
    int bubbleHideDelayMs = ParamRotaryKnob::defaultBubbleHideDelayMs;
};

} // namespace cmn
