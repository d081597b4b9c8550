/*
 * Builds a rotary knob from a JUCE slider that bindSlider binds to a host parameter, and paints
 * the film-strip frame that matches the slider's value. Every knob shares one value bubble, held
 * in a file-level pointer. A press on a knob without a text box creates the bubble, and
 * sliderValueChanged refreshes its text. The hide timer is stopped while the mouse is held and
 * restarted on release; when it fires, the bubble is deleted through deleteValuePopup. Typing into
 * the bubble's label sets the value inside one drag notification. The slider's look-and-feel lays
 * out the optional text box, and an owner callback can then adjust that layout.
 */
#include "framework/controls/ParamRotaryKnob.h"

#include "framework/resources/Fonts.h"
#include "framework/look/HostedKeyboardFocus.h"
#include "framework/audio/PluginProcessor.h"

namespace cmn
{
namespace
{
// Owned at file level and shared by every knob, so at most one knob bubble exists at a time. It
// stays aimed at the knob that created it.
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> knobBubble;

/** A single value step: a click toggles instead of dragging. */
bool isOneStep (const juce::Slider& s)
{
    // True only when the range holds exactly two stops, e.g. 0..1 with interval 1 gives round(1 /
    // 1) == 1. With interval 0 (continuous), the first test fails before any division by zero.
    return s.getInterval() > 0.0 && juce::roundToInt ((s.getMaximum() - s.getMinimum()) / s.getInterval()) == 1;
}
} // namespace

//==============================================================================
ParamRotaryKnob::ParamRotaryKnob (PluginProcessor& p, juce::RangedAudioParameter& parameter, ControlImageStrip* s)
    : ParamControlBase (p, s), parameterId (parameter.paramID)
{
    // Without a strip, an empty rectangle is used; its zero X and Y choose TextBoxBelow.
    const auto nominal = strip != nullptr ? strip->getNominalFrame() : juce::Rectangle<int>();
    // A nominal frame offset that is more horizontal than vertical, e.g. X -40 and Y 10, puts the
    // text box on the right; ties go below.
    slider = std::make_unique<KnobSlider> (*this, std::abs (nominal.getX()) > std::abs (nominal.getY())
                                                      ? juce::Slider::TextBoxRight
                                                      : juce::Slider::TextBoxBelow);

    // The attachment returned here is kept until the destructor resets it.
    attachment = bindSlider (*slider, parameter, range);
    addAndMakeVisible (*slider);
    // Listening lets both host and user changes refresh the bubble through sliderValueChanged.
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // The shared bubble is deleted whichever knob made it, which covers a bubble that still refers
    // to this knob and its slider.
    deleteValuePopup();
    slider->removeListener (this);
    // Reset here, while the slider it drives is still alive.
    attachment.reset();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}

void ParamRotaryKnob::setTextSuffix (const juce::String& suffix)
{
    textSuffix = suffix;
    // An empty suffix leaves the slider's current suffix in place; it is not cleared.
    if (textSuffix.isNotEmpty())
        slider->setTextValueSuffix (textSuffix);
}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* s)
{
    // Only this knob's slider is handled. The text comes from the slider's own formatting, so it
    // matches the text box and its suffix.
    if (s == slider.get())
        updateValuePopup (slider->getTextFromValue (slider->getValue()));
}

void ParamRotaryKnob::showValuePopup()
{
    // Does nothing when any knob's bubble already exists, when the slider is gone, or when a text
    // box already shows the value.
    if (knobBubble != nullptr || slider == nullptr || slider->hasTextBox())
        return;

    // The delay is read through a lambda each time the label editor closes, so a later
    // setBubbleHideDelay still takes effect.
    knobBubble = std::make_unique<PopupDisplayComponent> (*this, *slider, [this] { return bubbleHideDelayMs; });
    // When the timer fires, deletion goes back to the shared owner rather than the bubble deleting
    // itself.
    knobBubble->onHideTimer = [] { deleteValuePopup(); };

    // The editor is preferred as parent so the bubble is not clipped to this knob's direct parent.
    // With no parent at all, attachTo puts it on the desktop.
    juce::Component* parent = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = getParentComponent();
    knobBubble->attachTo (parent, bubbleAbove);

    // Only a fully opaque accent recolours the outline. The default accent has alpha 0, so the
    // look's own outline colour stays.
    if (accentColour.getAlpha() == 255)
        knobBubble->getBubbleLook().setColour (juce::BubbleComponent::outlineColourId, accentColour);

    // The text is set before the bubble is shown, and updateText also positions it at the knob.
    updateValuePopup (slider->getTextFromValue (slider->getValue()));
    knobBubble->setVisible (true);
}

void ParamRotaryKnob::updateValuePopup (const juce::String& text)
{
    if (knobBubble != nullptr && slider != nullptr)
        knobBubble->updateText (text);
}

ParamRotaryKnob::PopupDisplayComponent* ParamRotaryKnob::getValuePopup() noexcept
{
    return knobBubble.get();
}

void ParamRotaryKnob::deleteValuePopup()
{
    // Moved out first: deleting the bubble may call back into code that looks at the pointer.
    auto old = std::move (knobBubble);
    old.reset();
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& owner, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (RotaryHorizontalVerticalDrag, textBoxPosition), knob (owner),
      look (std::make_unique<KnobSliderLookAndFeel>())
{
    // The slider owns this look; the destructor detaches it before the member is freed.
    setLookAndFeel (look.get());
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // Detached first, because the Slider base is still alive after the owned look member has been
    // destroyed.
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Any earlier bubble goes first, so each press builds a fresh bubble for this knob.
    deleteValuePopup();

    // A disabled parent blocks the toggle as well; having no parent counts as enabled.
    const bool parentEnabled = getParentComponent() == nullptr || getParentComponent()->isEnabled();
    // Double clicks and ranges with more than one step fall through to normal dragging. For
    // example, a 0..1 range with interval 1 flips on a single click.
    if (isEnabled() && parentEnabled && e.getNumberOfClicks() < 2 && isOneStep (*this))
    {
        // One host gesture around the single change, so the host records a complete edit.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Slider> (this)]
        {
            // If the slider is deleted before the message runs, the safe pointer is null and
            // nothing happens.
            if (auto* s = safe.getComponent())
            {
                const ScopedDragNotification gesture (*s);
                // Flips between the two ends: any value other than the minimum goes to the
                // minimum, and the minimum goes to the maximum.
                s->setValue (s->getValue() != s->getMinimum() ? s->getMinimum() : s->getMaximum(), juce::sendNotificationSync);
            }
        });
    }
    else
    {
        juce::Slider::mouseDown (e);
    }

    // After the deleteValuePopup above, knobBubble is null here, so a knob without a text box gets
    // its bubble on every press.
    if (knobBubble == nullptr && ! hasTextBox())
        knob.showValuePopup();
    // The bubble stays up while the button is held; mouseUp restarts the countdown.
    if (knobBubble != nullptr)
        knobBubble->stopTimer();
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Starts the hide countdown with this knob's delay. When it fires, onHideTimer deletes the
    // bubble.
    if (knobBubble != nullptr)
        knobBubble->startTimer (knob.bubbleHideDelayMs);
}

int ParamRotaryKnob::KnobSlider::getFrameForValue()
{
    // The slider's proportion is used, so any skew set on the slider applies. Because of ceil,
    // frame 0 appears only at proportion 0: with 64 frames, p = 0.01 gives ceil(0.63) = 1. Paint
    // calls this only when a strip exists.
    const auto n = knob.strip != nullptr ? knob.strip->getNumFrames() : 0;
    const auto p = (float) valueToProportionOfLength (getValue());
    return (int) std::ceil ((float) (n - 1) * p);
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    // Without a strip or an image, the stock JUCE slider drawing is used.
    if (knob.strip == nullptr || ! knob.strip->hasImage())
    {
        juce::Slider::paint (g);
        return;
    }

    g.setColour (juce::Colour (isControlHighlighted (*this) ? highlightColour : normalColour));
    knob.strip->drawFrame (g, getFrameForValue(), getLocalBounds().toFloat());
}

//==============================================================================
juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    // Starts from the theme's text box, then removes the border and the idle outline so only text
    // shows until it is edited.
    auto* box = LookWithCurrentTheme::createSliderTextBox (s);
    box->setFont (Fonts::getSharedInstance()->getDefaultFont());
    box->setBorderSize ({});
    box->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (editingOutlineColour));

    // The knob's text colour and height apply only when they are set. The not-set colour or a
    // non-positive height keeps the defaults.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&s))
    {
        const auto& knob = knobSlider->getKnob();
        if (knob.getTextColour() != juce::Colour (textColourNotSet))
            box->setColour (juce::Label::textColourId, knob.getTextColour());
        if (knob.getTextFontHeight() > 0.0f)
            box->setFont (box->getFont().withHeight (knob.getTextFontHeight()));
    }
    box->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return box;
}

juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& s)
{
    // Replaces JUCE's layout with one whose text box is sized from the slider's text-box settings
    // and its bounds.
    juce::Slider::SliderLayout layout;
    const auto w = s.getWidth(), h = s.getHeight();
    const auto pos = s.getTextBoxPosition();

    if (pos == juce::Slider::NoTextBox)
    {
        layout.sliderBounds = { 0, 0, w, h };
    }
    else
    {
        const bool sideways = pos == juce::Slider::TextBoxLeft || pos == juce::Slider::TextBoxRight;
        const bool stacked = pos == juce::Slider::TextBoxAbove || pos == juce::Slider::TextBoxBelow;
        // Keeps at least 30 px of width beside a sideways box, and 15 px of height beside a
        // stacked one, before the box may take space.
        const auto minX = sideways ? 30 : 0, minY = stacked ? 15 : 0;
        const auto b = juce::jmax (0, juce::jmin (s.getTextBoxHeight(), h - minY));
        // Worked example, TextBoxBelow with w 100, h 80 and a 60x20 box: b = min(20, 65) = 20 and
        // a = round(0.75 * 60) = 45, giving slider {0,0,100,60} and box {27,60,45,20}.
        auto a = juce::roundToInt (0.75 * juce::jmax (0, juce::jmin (s.getTextBoxWidth(), w - minX)));
        if (sideways)
            a = juce::roundToInt (0.75 * a);

        switch (pos)
        {
            case juce::Slider::TextBoxLeft:
                layout.sliderBounds = { juce::jmin (w, a), 0, w - juce::jmin (w, a), h };
                layout.textBoxBounds = { 0, 0, a, b };
                break;
            case juce::Slider::TextBoxRight:
                layout.sliderBounds = { 0, 0, w, h };
                // The knob keeps the whole area and the box overlays it, centred in the strip
                // right of an h-wide square. With w 120, h 60 and a 45: x = 120 - 7 - 45 = 68, y =
                // (60 - b) / 2.
                layout.textBoxBounds = { w - (w - h - a) / 2 - a, (h - b) / 2, a, b };
                break;
            case juce::Slider::TextBoxBelow:
                layout.sliderBounds = { 0, 0, w, h - juce::jmin (h, b) };
                layout.textBoxBounds = { (w - a) / 2, h - b, a, b };
                break;
            // For Above and any other position, the box overlaps the top-left corner of a
            // full-size knob.
            case juce::Slider::TextBoxAbove:
            default:
                layout.sliderBounds = { 0, 0, w, h };
                layout.textBoxBounds = { 0, 0, a, b };
                break;
        }
    }

    // The owner's callback has the last word and may change both rectangles.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&s))
        if (const auto& cb = knobSlider->getKnob().getLayoutCallback())
            cb (s, layout);
    return layout;
}

//==============================================================================
ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::PopupLookAndFeel()
{
    // Default colours; showValuePopup may replace the outline with a knob's accent colour.
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (fillColour));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (outlineColour));
}

void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                                                           const juce::Point<float>& tip,
                                                                           const juce::Rectangle<float>& body)
{
    juce::Path p;
    // The body is shrunk by half a pixel so the 1 px stroke stays inside. The arrow base is 5 px,
    // and the corner radius is a fifth of the smaller side, capped at 15: a 60x30 body gives 6.
    p.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                 juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (p);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (juce::Component& t, juce::Slider& s,
                                                               std::function<int()> delay)
    : target (t), slider (s), font (Fonts::getSharedInstance()->getBoldFont()), hideDelay (std::move (delay))
{
    setLookAndFeel (&look);
    // Clicks on the bubble itself pass through; only children such as the label receive them.
    setInterceptsMouseClicks (false, true);

    label.setBorderSize ({});
    label.setFont (font);
    // One click opens the editor, and losing focus keeps the typed text rather than discarding it.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.onTextChange = [this]
    {
        // A typed value is one complete edit for the host.
        const juce::Slider::ScopedDragNotification gesture (slider);
        // The slider parses the text and applies its own range and interval when the value is set.
        slider.setValue (slider.getValueFromText (label.getText()), juce::sendNotificationSync);
    };
    label.onEditorShow = [this]
    {
        // The bubble cannot hide while someone is typing; onEditorHide restarts the countdown.
        stopTimer();
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->setBorder ({});
            editor->setIndents (2, 0);
            // In a host's window the field may get no keys at first; one that never gets them
            // closes, so that the bubble still goes after its delay.
            HostedKeyboardFocus::request (*editor, [safeLabel = juce::Component::SafePointer<juce::Label> (&label)]
                                          {
                                              if (safeLabel != nullptr)
                                                  safeLabel->hideEditor (true);
                                          });
        }
    };
    // hideDelay is called at this moment, so the owning knob's current delay applies.
    label.onEditorHide = [this] { startTimer (hideDelay()); };
    addAndMakeVisible (label);
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::attachTo (juce::Component* parent, bool above)
{
    setAllowedPlacement (above ? juce::BubbleComponent::above : juce::BubbleComponent::below);
    if (parent != nullptr)
    {
        // Added as a hidden child; the caller makes it visible.
        parent->addChildComponent (this);
        return;
    }

    // On the desktop no parent transform applies, so the bubble is scaled by hand to match the
    // target.
    const auto scale = (float) juce::Component::getApproximateScaleFactorForComponent (&target);
    setTransform (juce::AffineTransform::scale (scale));
    setAlwaysOnTop (true);
    // These flags keep the floating window from taking clicks or key presses.
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                  | juce::ComponentPeer::windowIgnoresKeyPresses);
}

void ParamRotaryKnob::PopupDisplayComponent::updateText (const juce::String& newText)
{
    // dontSendNotification keeps onTextChange from firing, which would otherwise write the value
    // back to the slider.
    label.setText (newText, juce::dontSendNotification);
    text = newText;
    // Re-aims at the target on each update, so the bubble follows the knob and refits its content.
    setPosition (&target, 0, 0);
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& w, int& h)
{
    const auto suffix = slider.getTextValueSuffix();
    // The width depends only on the font and the suffix, not on the current text, so the bubble
    // keeps its size as the value changes.
    w = (int) std::ceil (font.getStringWidthFloat ("20000" + suffix)) + 40;
    if (suffix.isNotEmpty())
        w += (int) std::ceil (font.getStringWidthFloat (suffix));
    h = (int) (2.0f * font.getHeight());
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int w = 0, h = 0;
    getContentSize (w, h);
    // The label sits 4 px inside the content box on each side, centred in the bubble; jmax keeps
    // its size from going negative.
    label.setBounds ((getWidth() - w) / 2 + 4, (getHeight() - h) / 2 + 4, juce::jmax (w - 8, 0), juce::jmax (h - 8, 0));
    label.toFront (false);
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    // Stopped first so the timer does not keep firing when onHideTimer is empty.
    stopTimer();
    // A copy: the call deletes this bubble and with it the member.
    if (auto hide = onHideTimer)
        hide();
}

} // namespace cmn
