#pragma once

#include "framework/look/LookWithCurrentTheme.h"
#include "framework/controls/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cmn
{
/** A film-strip knob bound to a host parameter. While it is touched, a process-wide value
    bubble shows the parameter's text beside it and accepts a typed value. Message thread;
    host changes arrive through the attachment.
*/
class ParamRotaryKnob : public ParamControlBase,
                        public juce::Slider::Listener
{
public:
    class KnobSlider;
    class PopupDisplayComponent;
    using LayoutCallback = std::function<void (juce::Slider&, juce::Slider::SliderLayout&)>;

    /** Takes ownership of the strip. */
    ParamRotaryKnob (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamRotaryKnob() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    /** Shows the bubble for this knob when none is shown and the slider has no text box. */
    void showValuePopup();
    /** The live bubble, whoever made it, shows the text and points again at its own knob. */
    void updateValuePopup (const juce::String& text);

    KnobSlider& getSlider() const noexcept { return *slider; }
    const juce::String& getParameterId() const noexcept { return parameterId; }
    const juce::NormalisableRange<double>& getRange() const noexcept { return range; }

    void setTextColour (juce::Colour c) { textColour = c; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    void setTextFontHeight (float h) { textFontHeight = h; }
    float getTextFontHeight() const noexcept { return textFontHeight; }
    void setTextSuffix (const juce::String& suffix);
    const juce::String& getTextSuffix() const noexcept { return textSuffix; }
    void setBubbleHideDelay (int ms) { bubbleHideDelayMs = ms; }
    int getBubbleHideDelay() const noexcept { return bubbleHideDelayMs; }
    void setAccentColour (juce::Colour c) { accentColour = c; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setBubbleAbove (bool above) { bubbleAbove = above; }
    bool isBubbleAbove() const noexcept { return bubbleAbove; }
    void setLayoutCallback (LayoutCallback cb) { layoutCallback = std::move (cb); }
    const LayoutCallback& getLayoutCallback() const noexcept { return layoutCallback; }

    /** The bubble shared by every knob of the process, or null. */
    static PopupDisplayComponent* getValuePopup() noexcept;
    static void deleteValuePopup();

    static constexpr int defaultBubbleHideDelayMs = 2000;
    /** Colour meaning "not set" for the text box's text. */
    static constexpr juce::uint32 textColourNotSet = 0x00ffffff;

private:
    std::unique_ptr<KnobSlider> slider;
    juce::Colour textColour { textColourNotSet };
    float textFontHeight = -1.0f;
    juce::String textSuffix;
    int bubbleHideDelayMs = defaultBubbleHideDelayMs;
    juce::Colour accentColour { 0x00000000 };
    juce::String parameterId;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool bubbleAbove = true;
    LayoutCallback layoutCallback;

    JUCE_DECLARE_NON_COPYABLE (ParamRotaryKnob)
};

/** The knob's slider: draws the strip frame of its value, toggles one-step ranges on a click. */
class ParamRotaryKnob::KnobSlider : public juce::Slider
{
public:
    class KnobSliderLookAndFeel;

    KnobSlider (ParamRotaryKnob& owner, TextEntryBoxPosition textBoxPosition);
    ~KnobSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    ParamRotaryKnob& getKnob() const noexcept { return knob; }
    bool hasTextBox() const noexcept { return getTextBoxPosition() != NoTextBox; }

    /** The strip frame shown for the current value: the first frame only at the exact start. */
    int getFrameForValue();

private:
    ParamRotaryKnob& knob;
    std::unique_ptr<KnobSliderLookAndFeel> look;
};

class ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel : public LookWithCurrentTheme
{
public:
    juce::Font getLabelFont (juce::Label& label) override { return label.getFont(); }
    juce::Label* createSliderTextBox (juce::Slider& s) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& s) override;

    static constexpr juce::uint32 editingOutlineColour = 0xff484848;
};

/** The value bubble: a label showing the slider's text for its value, editable by one click.
    It lives from a press on a control until a while after the release; at most one per
    process for each kind of control.
*/
class ParamRotaryKnob::PopupDisplayComponent : public juce::BubbleComponent,
                                                public juce::Timer
{
public:
    class PopupLookAndFeel : public LookWithCurrentTheme
    {
    public:
        PopupLookAndFeel();
        void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        static constexpr juce::uint32 fillColour = 0xff17212b;
        static constexpr juce::uint32 outlineColour = 0xffe28234;
    };

    /** A bubble for `target`, showing and setting `slider`'s value. */
    PopupDisplayComponent (juce::Component& target, juce::Slider& slider, std::function<int()> hideDelay);
    ~PopupDisplayComponent() override;

    /** Puts the bubble on `parent`, or on the desktop scaled like the target when null. */
    void attachTo (juce::Component* parent, bool above);
    /** Shows the text and points again at the target. */
    void updateText (const juce::String& text);

    void resized() override;
    void timerCallback() override;

    juce::Label& getLabel() noexcept { return label; }
    const juce::String& getText() const noexcept { return text; }
    juce::Component& getTarget() const noexcept { return target; }
    PopupLookAndFeel& getBubbleLook() noexcept { return look; }
    void getContentSize (int& w, int& h) override;

    /** Called once the hide timer fired; deletes the bubble through its owner. */
    std::function<void()> onHideTimer;

protected:
    void paintContent (juce::Graphics&, int, int) override {}

private:
    PopupLookAndFeel look;
    juce::Label label;
    juce::Component& target;
    juce::Slider& slider;
    juce::Font font;
    juce::String text;
    std::function<int()> hideDelay;
};

} // namespace cmn
