/*
 * Drives the product panel's controls the way a user and a host would, then checks the parameters
 * and the drawn frames that result. Each test edits through pressDragRelease or through a host
 * write. It then calls settle so the asynchronous attachment and panel updates land before
 * anything is read. Values go in and come out in the parameter's own units through convertTo0to1
 * and convertFrom0to1, while the frame checks use the normalised getValue.
 */
#include "PanelFixture.h"

#include "framework/controls/ParamSwitch.h"
#include "plugin_base/presets/PresetManager.h"

#include <thread>

namespace
{
// Writes the normalised value on a freshly started thread and joins it, so the parameter's
// listeners are called off the message thread; the control can only follow once the caller pumps
// messages with settle.
void setFromHost (juce::RangedAudioParameter& p, float normalised)
{
    std::thread writer ([&] { p.setValueNotifyingHost (normalised); });
    writer.join();
}
} // namespace

// Each row sets a start value and performs one edit. It expects a result within 2 percent of the
// range, together with exactly one gesture begin and one gesture end.
TEST_F (PanelFixture, EveryEditIsOneGestureWithTheExpectedResult)
{
    // One edit case: start and expected are in the parameter's units, and edit acts on the
    // fixture's controls.
    struct Row
    {
        const char* name;
        const char* id;
        double start;                 // in the parameter's units
        std::function<void (PanelFixture&)> edit;
        double expected;
    };
    // The knob's centre in its own local coordinates, which is where every knob row presses.
    const auto centreOf = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };
    // Worked numbers: the mode row presses at 0.6 of the width, which falls in the third quarter
    // and so gives index 2, as in the indexAt table below. The three mid boost rows click the same
    // spot and show that a click turns 3 into 9 and any other value into 3.
    const Row rows[] = {
        { "100 px upward drag", "gain", 0.3, [&] (PanelFixture& f)
          { auto& s = f.knob ("gain"); pressDragRelease (s, centreOf (s), { 0.0f, -100.0f }); }, 0.70 },
        { "Alt-click sets 80", "hpf_freq", 500.0, [&] (PanelFixture& f)
          { auto& s = f.knob ("hpf_freq"); pressDragRelease (s, centreOf (s), {}, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier); }, 80.0 },
        // The default of "gain" is 0.5: staying at 0.3 shows the click began a drag.
        { "Alt-click on gain drags", "gain", 0.3, [&] (PanelFixture& f)
          { auto& s = f.knob ("gain"); pressDragRelease (s, centreOf (s), {}, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier); }, 0.3 },
        { "mode third quarter", "mode", 0.0, [&] (PanelFixture& f)
          { auto& m = f.control<GrindstoneCtrlPanel::ModeSwitch> ("mode"); pressDragRelease (m, { m.getWidth() * 0.6f, 5.0f }); }, 2.0 },
        { "mid boost 3 -> 9", "mid_boost", 3.0, [&] (PanelFixture& f)
          { auto& m = f.control<GrindstoneCtrlPanel::MidBoostSwitch> ("mid_boost"); pressDragRelease (m, { 5.0f, 5.0f }); }, 9.0 },
        { "mid boost 9 -> 3", "mid_boost", 9.0, [&] (PanelFixture& f)
          { auto& m = f.control<GrindstoneCtrlPanel::MidBoostSwitch> ("mid_boost"); pressDragRelease (m, { 5.0f, 5.0f }); }, 3.0 },
        // Any value but 3 shows the boost on, so a click turns it off.
        { "mid boost 5 -> 3", "mid_boost", 5.0, [&] (PanelFixture& f)
          { auto& m = f.control<GrindstoneCtrlPanel::MidBoostSwitch> ("mid_boost"); pressDragRelease (m, { 5.0f, 5.0f }); }, 3.0 },
    };

    for (const auto& r : rows)
    {
        auto& p = param (r.id);
        // The start is written without a gesture; settle then lets the attachment move the control
        // there before the edit reads its position.
        p.setValueNotifyingHost (p.convertTo0to1 ((float) r.start));
        settle();

        // The counter is attached only after the start value has settled, so only the edit's own
        // gesture is counted.
        GestureCounter counter (p);
        r.edit (*this);
        settle();
        // The popup is shared by all knobs and survives the edit, so it is removed before the next
        // row.
        cmn::ParamRotaryKnob::deleteValuePopup();

        // The tolerance is 2 percent of the whole range: a range of 20 to 20000 would allow about
        // 400 either way, and a range of 0 to 1 allows 0.02.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), r.expected, 0.02 * (p.getNormalisableRange().end - p.getNormalisableRange().start)) << r.name;
        // One begin and one end per edit: an Alt-click that snaps to a default and a click on a
        // switch must each still be a single gesture.
        EXPECT_EQ (counter.begins.load(), 1) << r.name;
        EXPECT_EQ (counter.ends.load(), 1) << r.name;
    }
}

TEST_F (PanelFixture, ModeSwitchPicksThePositionUnderThePointerAndIgnoresNothingToPick)
{
    auto& mode = control<GrindstoneCtrlPanel::ModeSwitch> ("mode");
    const auto w = mode.getWidth();
    struct Row { int x, index; };
    // indexAt splits the width into four equal quarters and clamps positions outside it. With a
    // width of 100, x 26 gives 1 and x 51 gives 2, x 150 gives the last index 3, and x -5 gives 0.
    for (const auto& r : { Row { 0, 0 }, Row { w / 4 + 1, 1 }, Row { w / 2 + 1, 2 }, Row { w - 1, 3 }, Row { w + 50, 3 }, Row { -5, 0 } })
        EXPECT_EQ (mode.indexAt (r.x), r.index) << r.x;

    // With zero width there is no quarter to pick, so indexAt must return -1.
    mode.setSize (0, mode.getHeight());
    EXPECT_EQ (mode.indexAt (3), -1) << "no width, no position";
}

// Host writes come from another thread via setFromHost; after settle, each kind of control must
// show the frame or toggle state for the new value.
TEST_F (PanelFixture, HostWritesFromAnotherThreadMoveEveryKindOfControl)
{
    auto& gain = knob ("gain");
    setFromHost (param ("gain"), 1.0f);
    settle();
    // Under the ceil((n - 1) * value) rule checked in the preset test, full gain showing frame 127
    // means the strip has 128 frames, and zero shows frame 0.
    EXPECT_EQ (gain.getFrameForValue(), 127);
    setFromHost (param ("gain"), 0.0f);
    settle();
    EXPECT_EQ (gain.getFrameForValue(), 0);

    auto& hpf = control<cmn::ParamSwitch> ("hpf_on");
    for (const bool on : { true, false })
    {
        setFromHost (param ("hpf_on"), on ? 1.0f : 0.0f);
        settle();
        EXPECT_EQ (hpf.getButton().getToggleState(), on);
    }

    auto& mode = control<GrindstoneCtrlPanel::ModeSwitch> ("mode");
    setFromHost (param ("mode"), param ("mode").convertTo0to1 (3.0f));
    settle();
    EXPECT_EQ (mode.frameForValue(), 3);

    auto& mid = control<GrindstoneCtrlPanel::MidBoostSwitch> ("mid_boost");
    // Mid boost 3 shows frame 0, the off look, and 7 shows frame 1, since any value but 3 counts
    // as on.
    for (const auto [value, frame] : { std::pair { 3.0f, 0 }, std::pair { 7.0f, 1 } })
    {
        setFromHost (param ("mid_boost"), param ("mid_boost").convertTo0to1 (value));
        settle();
        EXPECT_EQ (mid.frameForValue(), frame) << value;
    }
}

TEST_F (PanelFixture, AfterEachFactoryPresetEveryKnobShowsItsParametersFrame)
{
    auto* presets = processor.getPresetManager();
    ASSERT_NE (presets, nullptr);
    // At least one preset is required, so the loop below cannot pass by doing nothing.
    ASSERT_GT (presets->getNumPresets(), 0);

    for (int i = 0; i < presets->getNumPresets(); ++i)
    {
        presets->loadPresetAt (i);
        settle();
        // dynamic_cast picks the rotary knobs out of all the controls; switches and other kinds
        // are skipped.
        for (auto* c : panel->getControls())
            if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (c))
            {
                auto& p = param (k->getParameterId());
                const auto n = k->getStrip()->getNumFrames();
                EXPECT_EQ (k->getSlider().getFrameForValue(), (int) std::ceil ((float) (n - 1) * p.getValue()))
                    << "preset " << i << " " << k->getParameterId();
            }
    }
}
