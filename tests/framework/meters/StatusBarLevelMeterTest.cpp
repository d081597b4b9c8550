/*
 * Exercises the status-bar level meter against a real plugin processor. It checks that the meter's
 * slider and the input or output level parameter stay in step in both directions, and that the
 * meter derives its bar background from the toolbar colour. A minimal processor subclass with
 * empty hooks supplies the parameter tree, and synthetic mouse events drive the slider directly.
 * The double-click reset reaches the parameter only after the message loop runs, so that check
 * pumps messages until the value lands.
 */
#include <gtest/gtest.h>

#include "framework/audio/PluginProcessor.h"
#include "framework/meters/RenderManager.h"
#include "framework/meters/StatusBarLevelMeter.h"
#include "framework/resources/Themes.h"
#include "pedalboard/processor/ProcessorParts.h"
#include "support/MessagePump.h"

#include <cmath>

namespace
{
// Concrete processor built from the pedalboard's parts. Every hook is a no-op and no editor is
// created, so only its parameter tree matters here.
class MeterTestProcessor : public cmn::PluginProcessor
{
public:
    MeterTestProcessor() : cmn::PluginProcessor (gsc::makeProcessorParts()) {}
    void prepareHook (double, int) override {}
    void releaseHook() override {}
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// Builds a left-button event at p, with c as both event component and originator and every
// pressure, orientation, rotation and tilt value at zero. The clicks argument sets the click
// count, so the same helper serves double-clicks.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
             0.0f, &c, &c, now, p, now, clicks, false };
}

// Reads a parameter's level in dB by mapping its normalised value back to a fader position and
// then through the fader law.
float levelDb (juce::RangedAudioParameter& p)
{
    return cmn::LevelFader::dbOfPosition (p.convertFrom0to1 (p.getValue()));
}
} // namespace

TEST (StatusBarLevelMeter, SliderAndLevelParameterFollowEachOther)
{
    MeterTestProcessor processor;
    cmn::RenderManager manager ({}, false);
    juce::Component editor; // where the value popup shows, as over the editor
    editor.setBounds (0, 0, 400, 100);
    // Runs the same checks for the input meter and the output meter, each bound to its own
    // parameter and text prefix.
    for (const bool input : { true, false })
    {
        cmn::StatusBarLevelMeter meter (&manager, processor, input, &editor);
        meter.setBounds (0, 60, 120, 32);
        editor.addAndMakeVisible (meter);
        auto* param = processor.getParameterTree().getParameter (input ? "in_level" : "out_level");
        ASSERT_NE (param, nullptr);
        auto& slider = meter.getSlider();
        EXPECT_TRUE (meter.hasMeasurer());
        EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).startsWith (input ? "Inp: " : "Out: "));

        // Dragging the thumb to the right end: +6 dB, the top of the fader law.
        const auto thumb = slider.getThumbBounds().getCentre();
        slider.mouseDown (mouseAt (slider, thumb));
        // The drag target x of 200 lies past the meter's 120-pixel width, so the thumb ends at the
        // far right.
        slider.mouseDrag (mouseAt (slider, { 200.0f, thumb.y }));
        slider.mouseUp (mouseAt (slider, { 200.0f, thumb.y }));
        EXPECT_NEAR (levelDb (*param), 6.0f, 0.05f) << input;

        // A host change moves the thumb.
        const float before = slider.getThumbBounds().getCentreX();
        param->setValueNotifyingHost (param->convertTo0to1 (cmn::LevelFader::positionOfDb (-20.0f)));
        EXPECT_NEAR (cmn::LevelFader::dbOfPosition ((float) slider.getValue()), -20.0f, 0.05f);
        // The thumb must move left by more than 10 pixels, not just change, because -20 dB sits
        // well below the +6 dB it was at.
        EXPECT_LT (slider.getThumbBounds().getCentreX(), before - 10.0f);

        // Double-click: back to 0 dB, posted to the parameter.
        slider.mouseDoubleClick (mouseAt (slider, thumb, 2));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (levelDb (*param)) < 0.05f; })) << levelDb (*param);
    }
}

TEST (StatusBarLevelMeter, BarBackgroundContrastsWithTheToolbar)
{
    MeterTestProcessor processor;
    // Null manager and editor: this meter has no render manager or popup parent, which is enough
    // for the colour check.
    cmn::StatusBarLevelMeter meter (nullptr, processor, true, nullptr);
    // One dark and one light base colour, so contrasting (0.1f) has to move toward opposite ends.
    for (auto base : { juce::Colour (0xff202020), juce::Colour (0xffe0e0e0) })
    {
        meter.setColour (cmn::ColourKeys::toolbarBackground, base);
        // The look-and-feel change is sent before barBackground is read, so the check covers the
        // meter's refresh on that notification.
        meter.sendLookAndFeelChange();
        EXPECT_EQ (juce::Colour (meter.barBackground.load()), base.contrasting (0.1f));
    }
    EXPECT_TRUE (meter.isOpaque());
}
