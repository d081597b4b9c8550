/*
 * Checks the product's control panel as built by PanelFixture. Every control in a table must have
 * its expected class, film strip frame count and frame size, and bounds in both the full and
 * compact layouts, and the oscilloscope area must sit where expected. A second test builds the
 * panel over a minimal framework processor that has no "hpf_on", to show that the HPF switch and
 * LED are left out while the LPF LED still follows its parameter. A third writes the bypass and
 * filter switches from another thread and pumps the message loop until both LEDs show the expected
 * frames.
 */
#include "PanelFixture.h"

#include "framework/controls/ParamControlStatic.h"
#include "framework/controls/ParamSwitch.h"
#include "pedalboard/processor/ProcessorParts.h"

#include <thread>

namespace
{
// The control classes the table tells apart; isKind maps each one to a dynamic_cast.
enum class Kind
{
    knob,
    mode,
    midBoost,
    toggle,
    led
};

// Returns true when the control is of the kind's class or derives from it.
bool isKind (const cmn::ParamControlBase* c, Kind k)
{
    switch (k)
    {
        case Kind::knob: return dynamic_cast<const cmn::ParamRotaryKnob*> (c) != nullptr;
        case Kind::mode: return dynamic_cast<const GrindstoneCtrlPanel::ModeSwitch*> (c) != nullptr;
        case Kind::midBoost: return dynamic_cast<const GrindstoneCtrlPanel::MidBoostSwitch*> (c) != nullptr;
        case Kind::toggle: return dynamic_cast<const cmn::ParamSwitch*> (c) != nullptr;
        case Kind::led: return dynamic_cast<const cmn::ParamControlStatic*> (c) != nullptr;
    }
    // Reached only for a value outside the listed kinds.
    return false;
}
} // namespace

TEST_F (PanelFixture, BuildsEveryControlOfTheTableWithItsStripAndPlace)
{
    struct Row
    {
        const char* id;
        Kind kind;
        int frames, frameW, frameH;
        juce::Rectangle<int> full, compact;
    };
    // Each row gives an id, a kind, the strip's frame count, the frame size in pixels, and the
    // bounds in the full and compact layouts; the LED rows use names with a space because they are
    // fetched through their getters, not by parameter id.
    const Row rows[] = {
        { "gain", Kind::knob, 128, 132, 132, { 405, 46, 86, 86 }, { 388, 44, 84, 83 } },
        { "sustain", Kind::knob, 128, 132, 132, { 405, 158, 86, 86 }, { 388, 151, 84, 84 } },
        { "mode", Kind::mode, 4, 492, 54, { 108, 178, 246, 28 }, { 104, 171, 236, 27 } },
        { "voice", Kind::knob, 128, 100, 100, { 561, 39, 59, 58 }, { 538, 37, 57, 57 } },
        { "high_boost", Kind::knob, 128, 100, 100, { 654, 39, 59, 58 }, { 627, 37, 57, 57 } },
        { "mid_boost", Kind::midBoost, 2, 178, 71, { 129, 211, 89, 37 }, { 123, 202, 86, 36 } },
        { "attraction", Kind::knob, 128, 100, 100, { 776, 39, 59, 58 }, { 745, 37, 57, 57 } },
        { "rampage_on", Kind::toggle, 2, 161, 71, { 245, 211, 89, 37 }, { 235, 202, 85, 36 } },
        { "bright_on", Kind::toggle, 2, 171, 258, { 728, 39, 33, 41 }, { 699, 37, 32, 39 } },
        { "hpf_on", Kind::toggle, 2, 171, 258, { 561, 132, 33, 40 }, { 539, 126, 32, 40 } },
        { "hpf led", Kind::led, 2, 54, 54, { 595, 115, 29, 29 }, { 571, 110, 28, 28 } },
        { "hpf_freq", Kind::knob, 128, 100, 100, { 551, 177, 53, 53 }, { 529, 171, 51, 51 } },
        { "lpf_on", Kind::toggle, 2, 171, 258, { 666, 132, 33, 40 }, { 640, 126, 32, 40 } },
        { "lpf led", Kind::led, 2, 54, 54, { 700, 115, 29, 29 }, { 671, 110, 28, 28 } },
        { "lpf_freq", Kind::knob, 128, 100, 100, { 657, 177, 53, 53 }, { 630, 171, 51, 51 } },
        { "level", Kind::knob, 127, 140, 140, { 759, 151, 79, 79 }, { 728, 145, 76, 76 } },
    };

    // makePanel rebuilds the panel for each layout, so each pass checks a fresh panel.
    for (const bool compact : { false, true })
    {
        makePanel (compact ? GrindstoneCtrlPanel::compactViewScale : GrindstoneCtrlPanel::fullViewScale, compact);
        // The compact layout is 983 x 246 against the full 1024 x 256.
        ASSERT_EQ (panel->getBounds().getWidth(), compact ? 983 : 1024);
        ASSERT_EQ (panel->getBounds().getHeight(), compact ? 246 : 256);
        // Sixteen rows match the panel's control count, so both LEDs are counted among the
        // controls.
        ASSERT_EQ (panel->getControls().size(), (int) std::size (rows));

        for (const auto& r : rows)
        {
            const juce::String id (r.id);
            // The LEDs are not found by id, so they come from their own getters.
            const cmn::ParamControlBase* c = id == "hpf led" ? panel->getHpfLed()
                                             : id == "lpf led" ? panel->getLpfLed()
                                                               : panel->findControl (id);
            ASSERT_NE (c, nullptr) << r.id;
            EXPECT_TRUE (isKind (c, r.kind)) << r.id;
            const auto* image = c->getStrip()->getResourceImage();
            ASSERT_NE (image, nullptr) << r.id;
            EXPECT_EQ (c->getStrip()->getNumFrames(), r.frames) << r.id;
            // The size of one frame, not of the whole strip image, is compared.
            EXPECT_EQ (juce::Point<int> (image->frameWidth, image->frameHeight), juce::Point<int> (r.frameW, r.frameH)) << r.id;
            EXPECT_EQ (c->getBounds(), compact ? r.compact : r.full) << r.id << (compact ? " compact" : " full");
        }
        EXPECT_EQ (panel->getOscilloscopeBounds(), compact ? juce::Rectangle<int> (95, 65, 260, 99)
                                                           : juce::Rectangle<int> (99, 68, 271, 103));
    }
}

namespace
{
/** The framework processor with the common parameters and one plain "lpf_on": a product
    whose parameter list lacks "hpf_on". */
struct ProcessorWithoutHpf : cmn::PluginProcessor
{
    // Built from the shared processor parts, adding only "lpf_on"; the pointer is kept so the test
    // can write the parameter later.
    ProcessorWithoutHpf() : cmn::PluginProcessor (gsc::makeProcessorParts())
    {
        // addParameter takes ownership, so the processor deletes the parameter, not this class.
        addParameter (lpfOn = new juce::AudioParameterBool (juce::ParameterID { "lpf_on", 1 }, "LPF", false));
    }
    void prepareHook (double, int) override {}
    void releaseHook() override {}
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::AudioParameterBool* lpfOn = nullptr;
};
} // namespace

TEST (GrindstoneCtrlPanelLeds, WithoutHpfSwitchThereIsNoHpfControlAndTheLpfLedStillWorks)
{
    ProcessorWithoutHpf processor;
    // No editor is passed, and controls exist only after createControls is called.
    GrindstoneCtrlPanel panel (nullptr, processor, GrindstoneCtrlPanel::fullViewScale, false);
    panel.createControls();

    EXPECT_EQ (panel.getHpfLed(), nullptr);
    EXPECT_EQ (panel.findControl ("hpf_on"), nullptr);
    ASSERT_NE (panel.getLpfLed(), nullptr);
    // Frame 0 is the unlit LED while "lpf_on" is still false.
    EXPECT_EQ (panel.getLpfLed()->getFrameIndex(), 0);

    *processor.lpfOn = true;
    // The LED updates through the message loop, so it is pumped for up to 2 s until frame 1 shows.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.getLpfLed()->getFrameIndex() == 1; }, 2000));
}

TEST_F (PanelFixture, LedsFollowBypassAndFilterSwitchesWrittenFromAnotherThread)
{
    struct Row
    {
        bool bypass, hpf, lpf;
        int hpfFrame, lpfFrame;
    };
    // Each row gives the switch values and the LED frames expected; with bypass on, both LEDs stay
    // at frame 0 even when both filters are on.
    const Row rows[] = {
        { false, true, false, 1, 0 },
        { false, false, true, 0, 1 },
        { true, true, true, 0, 0 },
        { false, true, true, 1, 1 },
        { false, false, false, 0, 0 },
    };
    for (const auto& r : rows)
    {
        // The writes come from a second thread, as a host's might, and the join ensures all three
        // have finished before the message loop is pumped.
        std::thread writer ([&]
        {
            param ("bypass").setValueNotifyingHost (r.bypass ? 1.0f : 0.0f);
            param ("hpf_on").setValueNotifyingHost (r.hpf ? 1.0f : 0.0f);
            param ("lpf_on").setValueNotifyingHost (r.lpf ? 1.0f : 0.0f);
        });
        writer.join();
        // The LEDs update asynchronously, so both frames are polled for up to 2 s, and a failure
        // prints the row's three switch values.
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            return panel->getHpfLed()->getFrameIndex() == r.hpfFrame && panel->getLpfLed()->getFrameIndex() == r.lpfFrame;
        }, 2000)) << r.bypass << r.hpf << r.lpf;
    }
}
