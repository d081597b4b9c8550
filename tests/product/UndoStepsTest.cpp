// What the editor's undo and redo buttons step through: one step per gesture on a control,
// each step changing a value a user can see, and nothing recorded for saving a preset.

#include "PanelFixture.h"

#include "pedalboard/presets/PresetManager.h"

namespace
{
/** One way a user edits a knob, by the means the toolkit gives its slider. */
struct Gesture
{
    const char* name;
    std::function<void (cmn::ParamRotaryKnob::KnobSlider&)> apply;
};

void wheelBurst (juce::Slider& s)
{
    // Four notches 40 ms apart, as a hand turns a wheel: each arrives as a gesture of its own.
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    auto when = juce::Time::getCurrentTime();
    juce::MouseWheelDetails wheel { 0.0f, 0.05f, false, false, false };
    for (int i = 0; i < 4; ++i)
    {
        when += juce::RelativeTime::milliseconds (40);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &s, &s, when, centre, when, 0, false);
        s.mouseWheelMove (e, wheel);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    }
}

const Gesture gestures[] = {
    { "drag", [] (auto& s) { pressDragRelease (s, s.getLocalBounds().getCentre().toFloat(), { 0.0f, -60.0f }); } },
    { "wheel burst", [] (auto& s) { wheelBurst (s); } },
    { "typed value", [] (auto& s)
      {
          // Click shows the bubble; typing into it is the edit.
          pressDragRelease (s, s.getLocalBounds().getCentre().toFloat());
          auto* bubble = cmn::ParamRotaryKnob::getValuePopup();
          ASSERT_NE (bubble, nullptr);
          bubble->getLabel().setText ("80", juce::sendNotificationSync);
      } },
};

struct UndoSteps : PanelFixture
{
    juce::UndoManager& undo() { return processor.getUndoManager(); }

    /** Longer than the parameter trees' slowest flush into the undo history (100 ms). Undo and
        redo set the values at once, so only edits need it. */
    static void settleFlush() { juce::MessageManager::getInstance()->runDispatchLoopUntil (250); }

    float value (const char* id) { return param (id).getValue(); }
};
} // namespace

TEST_F (UndoSteps, AFreshInstanceHasNothingToUndo)
{
    settleFlush();
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (UndoSteps, EachGestureIsOneStepThatChangesWhatItChanged)
{
    for (const auto& g : gestures)
    {
        makePanel (GrindstoneCtrlPanel::fullViewScale, false);
        settleFlush();
        undo().clearUndoHistory();
        const auto gain0 = value ("gain"), sustain0 = value ("sustain");

        g.apply (knob ("gain"));
        settleFlush();
        cmn::ParamRotaryKnob::deleteValuePopup();
        const auto gain1 = value ("gain");
        g.apply (knob ("sustain"));
        settleFlush();
        cmn::ParamRotaryKnob::deleteValuePopup();
        const auto sustain1 = value ("sustain");
        ASSERT_NE (gain1, gain0) << g.name;
        ASSERT_NE (sustain1, sustain0) << g.name;

        ASSERT_TRUE (undo().undo()) << g.name;
        EXPECT_FLOAT_EQ (value ("sustain"), sustain0) << g.name << ": the last gesture is undone";
        EXPECT_FLOAT_EQ (value ("gain"), gain1) << g.name << ": the one before stays";

        ASSERT_TRUE (undo().undo()) << g.name;
        EXPECT_FLOAT_EQ (value ("gain"), gain0) << g.name;
        EXPECT_FALSE (undo().canUndo()) << g.name << ": no step that changes nothing";

        ASSERT_TRUE (undo().redo()) << g.name;
        EXPECT_FLOAT_EQ (value ("gain"), gain1) << g.name;
        EXPECT_FLOAT_EQ (value ("sustain"), sustain0) << g.name;
        ASSERT_TRUE (undo().redo()) << g.name;
        EXPECT_FLOAT_EQ (value ("sustain"), sustain1) << g.name;
    }
}

TEST_F (UndoSteps, SavingAPresetAddsNoStep)
{
    auto* presets = dynamic_cast<gsc::PresetManager*> (processor.getPresetManager());
    ASSERT_NE (presets, nullptr);
    const juce::TemporaryFile file (".kv_preset");
    struct Row
    {
        const char* name;
        std::function<void()> save;
    };
    const Row rows[] = {
        { "save dialog", [&] { EXPECT_TRUE (presets->saveNewPreset ("Undo steps test", {}, nullptr)); } },
        { "save as file", [&] { presets->saveCurrentStateAs (file.getFile()); } },
    };
    for (const auto& r : rows)
    {
        settleFlush();
        undo().clearUndoHistory();
        const auto gain0 = value ("gain");
        gestures[0].apply (knob ("gain"));
        settleFlush();
        const auto gain1 = value ("gain");
        ASSERT_TRUE (presets->isDirty()) << r.name;

        r.save();
        settleFlush();
        EXPECT_FLOAT_EQ (value ("gain"), gain1) << r.name;
        EXPECT_FALSE (presets->isDirty()) << r.name;

        ASSERT_TRUE (undo().undo()) << r.name;
        EXPECT_FLOAT_EQ (value ("gain"), gain0) << r.name << ": the first undo after the save undoes the drag";
        EXPECT_FALSE (undo().canUndo()) << r.name;
    }
}
