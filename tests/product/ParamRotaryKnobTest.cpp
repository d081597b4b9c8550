/*
 * Tests rotary knobs, static image controls and the vertical slider on their own, outside the
 * product panel. KnobFixture makes knobs for the processor's parameters or for free-standing ones
 * on a 400 by 200 parent, and clears the shared value popup after each test. The checks cover
 * click toggling of one-step ranges, the frame chosen for a value, and the popup's placement,
 * typing, hide delay and outline colour. They also cover frame clamping and the fill used when no
 * image is present.
 */
#include "PanelFixture.h"

#include "framework/controls/ParamControlStatic.h"
#include "framework/controls/ParamVertSlider.h"

namespace
{
/** Knobs on a plain parent, for parameters of the processor or free-standing ones. */
struct KnobFixture : ::testing::Test
{
    GrindstoneProcessor processor;
    juce::Component parent;

    void SetUp() override { parent.setSize (400, 200); }
    // The value popup is reached through static functions on ParamRotaryKnob, so it can outlive
    // the knob that opened it; it is deleted after every test.
    void TearDown() override { cmn::ParamRotaryKnob::deleteValuePopup(); }

    std::unique_ptr<cmn::ParamRotaryKnob> makeKnob (juce::RangedAudioParameter& p, juce::Rectangle<int> bounds = { 10, 10, 80, 80 },
                                                    int resourceId = 22)
    {
        auto knob = std::make_unique<cmn::ParamRotaryKnob> (processor, p, new cmn::ControlImageStrip (resourceId, 0, 0, 1, 1, 0, 0, 132, 132));
        knob->getSlider().setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setBounds (bounds);
        // A parented knob puts its popup into the same parent, which the bubble test checks
        // through getParentComponent.
        parent.addAndMakeVisible (*knob);
        return knob;
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID == id)
                return *r;
        throw std::runtime_error ("no parameter");
    }
};

/** Counts the slider's drag notifications: what its attachment turns into host gestures. */
struct DragCounter : juce::Slider::Listener
{
    // Counts slider drag notifications; the typing check reads them to see exactly one start and
    // one end.
    explicit DragCounter (juce::Slider& s) : slider (s) { slider.addListener (this); }
    ~DragCounter() override { slider.removeListener (this); }
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    juce::Slider& slider;
    int starts = 0, ends = 0;
};
} // namespace

// A one-step range such as rampage_on flips between 0 and 1 on a plain click, and that flip is one
// gesture.
TEST_F (KnobFixture, OneStepRangeTogglesOnASingleClickAsOneGesture)
{
    auto& rampage = param ("rampage_on");
    auto knob = makeKnob (rampage);
    auto& s = knob->getSlider();
    GestureCounter gestures (rampage);
    const auto before = s.getValue();

    pressDragRelease (s, { 40, 40 });
    // The press and release alone leave the value as it was. The flip arrives through the message
    // queue, so messages are pumped for up to 1000 ms.
    EXPECT_EQ (s.getValue(), before) << "the toggle is posted, not immediate";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return s.getValue() != before; }, 1000));
    EXPECT_EQ (s.getValue(), before == 0.0 ? 1.0 : 0.0);
    EXPECT_EQ (gestures.begins.load(), 1);
    EXPECT_EQ (gestures.ends.load(), 1);

    // A double click is the slider's own handling: a drag that does not move toggles nothing.
    const auto now = s.getValue();
    // A click count of 2 marks a double click; the slider handles it itself and, with no movement,
    // toggles nothing.
    s.mouseDown (mouseAt (s, { 40, 40 }, { 40, 40 }, juce::ModifierKeys::leftButtonModifier, 2));
    s.mouseUp (mouseAt (s, { 40, 40 }, { 40, 40 }, {}, 2));
    // Messages are pumped so that a posted toggle, if there were one, would arrive before the
    // value is compared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (s.getValue(), now);
}

// A click without movement on a continuous range such as gain leaves the value untouched, even
// after pumping.
TEST_F (KnobFixture, ContinuousRangeNeverToggles)
{
    auto& gain = param ("gain");
    auto knob = makeKnob (gain);
    auto& s = knob->getSlider();
    const auto before = s.getValue();
    pressDragRelease (s, { 40, 40 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (s.getValue(), before);
}

TEST_F (KnobFixture, FrameOfValueFirstOnlyAtTheExactStart)
{
    // For the range 0 to 127 in steps of 1 and a 128-frame strip, the frame equals the value: 64
    // is 64/127 of the range, and 127 * 64/127 gives frame 64.
    juce::AudioParameterFloat steps (juce::ParameterID { "steps", 1 }, "Steps", juce::NormalisableRange<float> (0.0f, 127.0f, 1.0f), 0.0f);
    auto knob = makeKnob (steps);
    auto& s = knob->getSlider();
    struct Row { double value; int frame; };
    for (const auto r : { Row { 0.0, 0 }, Row { 1.0, 1 }, Row { 64.0, 64 }, Row { 127.0, 127 } })
    {
        s.setValue (r.value, juce::dontSendNotification);
        EXPECT_EQ (s.getFrameForValue(), r.frame) << r.value;
    }

    juce::AudioParameterFloat fine (juce::ParameterID { "fine", 1 }, "Fine", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    auto continuous = makeKnob (fine);
    // On a 0 to 1 range, 1e-4 gives 127 * 0.0001 = 0.0127, which rounds up to frame 1; frame 0
    // belongs only to the exact start.
    continuous->getSlider().setValue (1e-4, juce::dontSendNotification);
    EXPECT_EQ (continuous->getSlider().getFrameForValue(), 1) << "any value above the start shows frame 1 or higher";
}

TEST_F (KnobFixture, TheBubbleFollowsThePressedKnobTakesTypedValuesAndHidesAfterItsDelay)
{
    // Free-standing range of -60 to 0, so the "-3" typed later lies inside it.
    juce::AudioParameterFloat level (juce::ParameterID { "lvl", 1 }, "Level", juce::NormalisableRange<float> (-60.0f, 0.0f), -20.0f);
    auto a = makeKnob (param ("gain"), { 10, 60, 60, 60 });
    auto b = makeKnob (level, { 200, 60, 60, 60 });

    // Pressing a opens the popup for a, inside the knobs' shared parent, with its bottom at most 1
    // px below a's top.
    pressDragRelease (a->getSlider(), { 30, 30 });
    auto* bubble = cmn::ParamRotaryKnob::getValuePopup();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (&bubble->getTarget(), a.get());
    EXPECT_EQ (bubble->getParentComponent(), &parent);
    EXPECT_TRUE (bubble->getBounds().getBottom() <= a->getY() + 1) << "above the knob";

    // A press on b hands the single popup over to b instead of opening a second one.
    b->getSlider().mouseDown (mouseAt (b->getSlider(), { 30, 30 }, { 30, 30 }));
    bubble = cmn::ParamRotaryKnob::getValuePopup();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (&bubble->getTarget(), b.get());
    b->getSlider().mouseUp (mouseAt (b->getSlider(), { 30, 30 }, { 30, 30 }, {}));

    // Typing a value is one complete edit.
    DragCounter drags (b->getSlider());
    // Synchronous notification sets the value before the next line. The typed value arrives as one
    // drag start and one drag end, which the attachment turns into one host gesture.
    bubble->getLabel().setText ("-3", juce::sendNotificationSync);
    EXPECT_NEAR (b->getSlider().getValue(), -3.0, 1e-6);
    EXPECT_EQ (drags.starts, 1);
    EXPECT_EQ (drags.ends, 1);

    // With a 500 ms hide delay, the popup is still present 20 ms after release and must be gone
    // within 2000 ms.
    b->setBubbleHideDelay (500);
    pressDragRelease (b->getSlider(), { 30, 30 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NE (cmn::ParamRotaryKnob::getValuePopup(), nullptr) << "not before the delay";
    EXPECT_TRUE (pumpMessagesUntil ([] { return cmn::ParamRotaryKnob::getValuePopup() == nullptr; }, 2000));
}

TEST_F (KnobFixture, BubbleOutlineTakesOnlyAnOpaqueAccent)
{
    using Look = cmn::ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel;
    struct Row { juce::uint32 accent, outline; };
    // The accent's alpha decides: alpha 0 and alpha 0x80 keep the look's default outline, while
    // alpha 0xff is taken as the outline unchanged.
    for (const auto r : { Row { 0x00000000, Look::outlineColour }, Row { 0x80a1292a, Look::outlineColour }, Row { 0xffa1292a, 0xffa1292a } })
    {
        // Each row uses a fresh knob, and its popup is deleted at the end of the row, so each
        // popup takes its colour from that row's accent.
        auto knob = makeKnob (param ("gain"));
        knob->setAccentColour (juce::Colour (r.accent));
        knob->showValuePopup();
        auto* bubble = cmn::ParamRotaryKnob::getValuePopup();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getBubbleLook().findColour (juce::BubbleComponent::outlineColourId), juce::Colour (r.outline));
        cmn::ParamRotaryKnob::deleteValuePopup();
    }
}

TEST_F (KnobFixture, StaticControlClampsItsFrameAndControlsWithoutImagesFillBlue)
{
    cmn::ParamControlStatic led (processor, new cmn::ControlImageStrip (28, 0, 0, 1, 1, -4, -2, 62, 62));
    struct Row { int index, frame; };
    // The table shows the index kept within 0 and 1 for this strip: 5 gives 1 and -1 gives 0.
    for (const auto r : { Row { 5, 1 }, Row { -1, 0 }, Row { 1, 1 }, Row { 0, 0 } })
    {
        led.setFrameIndex (r.index);
        EXPECT_EQ (led.getFrameIndex(), r.frame) << r.index;
    }
    // A control with an image strip is not opaque.
    EXPECT_FALSE (led.isOpaque());

    // No strip at all, or a strip whose resource id is -1, counts as missing. Such a control is
    // opaque and paints missingImageColour, and the -1 strip reports frame -1 even after
    // setFrameIndex (0).
    cmn::ParamControlStatic bare (processor, nullptr);
    EXPECT_TRUE (bare.isOpaque());
    cmn::ParamControlStatic missing (processor, new cmn::ControlImageStrip (-1, 0, 0, 1, 1, 0, 0, 1, 1));
    missing.setFrameIndex (0);
    EXPECT_EQ (missing.getFrameIndex(), -1);
    for (auto* c : { &bare, &missing })
    {
        c->setSize (10, 10);
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        // Drawn into a transparent 10 by 10 image, whose centre pixel must be the missing colour.
        c->paintEntireComponent (g, false);
        EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (cmn::ParamControlBase::missingImageColour));
    }
}

TEST_F (KnobFixture, VerticalSliderFramesAreLinearAndItsBubbleIsItsOwn)
{
    // Skew 0.3 stretches the low end: 50 normalises to 0.5 raised to 0.3, about 0.81, which would
    // give about frame 104 of 128.
    juce::AudioParameterFloat skewed (juce::ParameterID { "sk", 1 }, "Skewed", juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, 0.3f), 0.0f);
    cmn::ParamVertSlider v (processor, skewed, new cmn::ControlImageStrip (22, 0, 0, 1, 1, 0, 0, 132, 132));
    v.setBounds (10, 10, 30, 150);
    parent.addAndMakeVisible (v);

    // The frame instead uses the linear fraction 0.5: 127 * 0.5 = 63.5, which rounds up to 64.
    v.getSlider().setValue (50.0, juce::dontSendNotification);
    EXPECT_EQ (v.getSlider().getFrameForValue(), 64) << "no skew in the frame choice";

    auto knob = makeKnob (param ("gain"));
    // A rotary popup is opened first, so the test can check that pressing the vertical slider
    // leaves it in place beside the slider's own popup.
    knob->showValuePopup();
    pressDragRelease (v.getSlider(), { 15, 75 });
    ASSERT_NE (cmn::ParamVertSlider::getValuePopup(), nullptr);
    EXPECT_NE (cmn::ParamRotaryKnob::getValuePopup(), nullptr) << "the two kinds do not replace each other";
    cmn::ParamVertSlider::deleteValuePopup();
}
