/*
 * Tests the status bar popups and their pieces. ParameterChoiceSelector shows a choice parameter
 * as a row of connected radio buttons, or a bool parameter as a single toggle; the oversampling
 * and dry/wet popups are built from such rows over a CommonProcessor. A click sets the parameter
 * within one gesture, but the button states follow the parameter only after the message loop runs,
 * which the pump helper provides. The last tests check when the close handler runs, and that
 * popups opened from a PluginStatusBar can be destroyed together with their owner and processor.
 */
#include "framework/look/LookFixture.h"
#include "framework/core/Fnv1a.h"
#include "framework/core/ParamIds.h"
#include "framework/editor/PluginStatusBar.h"
#include "support/CommonProcessor.h"
#include "support/MessagePump.h"

namespace
{
using cmn::StatusBarButton;
namespace ids = cmn::ParamIds;
using Selector = StatusBarButton::ParameterChoiceSelector;

struct PopupsTest : LookFixture
{
    CommonProcessor processor;
    // The 800 by 400 parent given to every selector and popup.
    juce::Component owner;

    void SetUp() override
    {
        LookFixture::SetUp();
        owner.setSize (800, 400);
    }

    // Runs the message loop so that deferred button updates arrive.
    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};

// The connected-edge flags of button i, as a bit mask.
int edgesOf (const Selector& s, int i)
{
    return s.getButton (i)->getConnectedEdgeFlags();
}
} // namespace

TEST_F (PopupsTest, ChoiceButtonsConnectAtInnerEdgesAndShareTheWidth)
{
    constexpr int left = juce::Button::ConnectedOnLeft, right = juce::Button::ConnectedOnRight;

    juce::AudioParameterChoice one ("one", "One", juce::StringArray { "Only" }, 0);
    Selector single (owner, &one);
    ASSERT_EQ (single.getNumButtons(), 1);
    // A one-item row still has its right edge flagged as connected, the same as the first of
    // several.
    EXPECT_EQ (edgesOf (single, 0), right);
    // The selector takes the parameter's name.
    EXPECT_EQ (single.getName(), "One");

    juce::AudioParameterChoice three ("three", "Three", juce::StringArray { "A", "B", "C" }, 1);
    Selector row (owner, &three);
    ASSERT_EQ (row.getNumButtons(), 3);
    EXPECT_EQ (edgesOf (row, 0), right);
    EXPECT_EQ (edgesOf (row, 1), left | right);
    EXPECT_EQ (edgesOf (row, 2), left);
    EXPECT_FALSE (row.getButton (0)->getToggleState());
    EXPECT_TRUE (row.getButton (1)->getToggleState());
    // All buttons share one radio group id, hashed from the text selector.
    EXPECT_EQ (row.getButton (0)->getRadioGroupId(), cmn::fnv1aId ("selector"));
    // (100 - 8) / 3 = 30 pixels each, from x = 4.
    EXPECT_EQ (row.getButton (0)->getBounds(), juce::Rectangle<int> (4, 4, 30, 20));
    // The third button is at 4 + 2 x 30 = 64.
    EXPECT_EQ (row.getButton (2)->getBounds(), juce::Rectangle<int> (64, 4, 30, 20));
}

TEST_F (PopupsTest, ChoiceClickIsOneGestureAndButtonsFollowOtherThreads)
{
    juce::AudioParameterChoice three ("three", "Three", juce::StringArray { "A", "B", "C" }, 0);
    // Counts gesture begins and ends on the parameter and ignores value changes.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } gestures;
    three.addListener (&gestures);
    Selector row (owner, &three);
    int changes = 0;
    row.onChange = [&] { ++changes; };

    // Calls the click handler directly; it sets the index at once, within a single begin/end pair.
    row.getButton (2)->onClick();
    EXPECT_EQ (three.getIndex(), 2);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The toggle states and onChange catch up only once the loop has run.
    pump();
    EXPECT_TRUE (row.getButton (2)->getToggleState());
    EXPECT_FALSE (row.getButton (0)->getToggleState());
    EXPECT_EQ (changes, 1);

    // Sets index 1 from another thread and joins it; the buttons must not move until the loop
    // runs.
    std::thread ([&] { three.setValueNotifyingHost (three.convertTo0to1 (1.0f)); }).join();
    EXPECT_TRUE (row.getButton (2)->getToggleState()) << "buttons change on the message thread only";
    pump();
    EXPECT_TRUE (row.getButton (1)->getToggleState());
    EXPECT_FALSE (row.getButton (2)->getToggleState());
    // Removed here because gestures is destroyed before three.
    three.removeListener (&gestures);
}

TEST_F (PopupsTest, BoolSelectorIsOneUntitledToggle)
{
    juce::AudioParameterBool same ("same", "Same settings", true);
    Selector toggle (owner, &same);
    ASSERT_EQ (toggle.getNumButtons(), 1);
    // A bool selector has no title; the parameter's name becomes the button text.
    EXPECT_TRUE (toggle.getName().isEmpty());
    EXPECT_EQ (toggle.getButton (0)->getButtonText(), "Same settings");
    EXPECT_TRUE (toggle.getButton (0)->getToggleState());
    toggle.getButton (0)->onClick();
    // The parameter flips at once, and the toggle catches up after pump.
    EXPECT_FALSE (same.get());
    pump();
    EXPECT_FALSE (toggle.getButton (0)->getToggleState());
    toggle.getButton (0)->onClick();
    EXPECT_TRUE (same.get());
}

TEST_F (PopupsTest, OversamplingPopupOpensCollapsedAndGrowsWhenRenderSettingsSplit)
{
    // The render-same parameter starts on, which is the case where the popup opens collapsed.
    ASSERT_GE (processor.param (ids::osRenderSame).getValue(), 0.5f);
    cmn::OsControl::ButtonPopup popup (owner, processor);
    EXPECT_EQ (popup.getWidth(), cmn::OsControl::ButtonPopup::width);
    // Two titled choice rows and the untitled switch: 4 + 2 x (24 + 28 + 4) + (28 + 4) = 148.
    EXPECT_EQ (popup.getCollapsedHeight(), 148);
    EXPECT_EQ (popup.getHeight(), popup.getCollapsedHeight());
    // 2 x 4 + 4 x 56 + 32 = 264: four titled rows plus the switch.
    EXPECT_EQ (popup.getFullHeight(), 2 * 4 + 4 * (24 + 28 + 4) + (28 + 4));

    // Turning the switch off makes the popup grow after the loop runs, and turning it back on
    // shrinks it again.
    popup.getRenderSameSelector().getButton (0)->onClick();
    pump();
    EXPECT_EQ (popup.getHeight(), popup.getFullHeight());
    popup.getRenderSameSelector().getButton (0)->onClick();
    pump();
    EXPECT_EQ (popup.getHeight(), popup.getCollapsedHeight());
}

TEST_F (PopupsTest, DryWetPopupHoldsOneTitledSlider)
{
    cmn::DryWetControl::ButtonPopup popup (owner, processor);
    EXPECT_EQ (popup.getWidth(), 212);
    // 64 in all: two 4-pixel margins, the 24-pixel title, the 28-pixel slider and 4 below.
    EXPECT_EQ (popup.getHeight(), 4 + 4 + 24 + 28 + 4);
    auto& slider = popup.getSelector();
    EXPECT_TRUE (slider.isBound());
    EXPECT_EQ (slider.getName(), "Dry/Wet Proportion");
    // The slider is 212 - 8 = 204 wide and sits below the title, at y = 4 + 24 = 28.
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (4, 28, 204, 28));
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
    // Drag sensitivity is the slider width less 36: 204 - 36 = 168.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 204 - 36);
}

TEST_F (PopupsTest, CloseHandlerRunsBeforeTheSelectorsGo)
{
    bool called = false;
    {
        cmn::OsControl::ButtonPopup popup (owner, processor);
        // Runs while the popup is being destroyed and checks that its five items and the
        // one-button switch still exist at that point.
        popup.onClose = [&] { called = popup.getItems().size() == 5 && popup.getRenderSameSelector().getNumButtons() == 1; };
    }
    EXPECT_TRUE (called);
}

TEST_F (PopupsTest, OwnerThenProcessorDeletedWithEachPopupOpenLeaveNothingBehind)
{
    // The bar's owner stands in for the editor: the popups live inside it. Run under the
    // sanitizers, a popup outliving its button or its parameters shows here.
    for (int which = 0; which < 3; ++which)
    {
        auto proc = std::make_unique<CommonProcessor>();
        auto editor = std::make_unique<juce::Component>();
        editor->setSize (900, 300);
        auto bar = std::make_unique<cmn::PluginStatusBar> (*editor, *proc);
        editor->addAndMakeVisible (*bar);
        bar->setBounds (0, 268, 900, 32);
        // which chooses the button: 0 is dry/wet, 1 is oversampling and 2 is the CPU meter.
        StatusBarButton* buttons[] = { &bar->getDryWetControl(), &bar->getOsControl(), &bar->getCpuMeter() };
        buttons[which]->openPopup();
        ASSERT_TRUE (buttons[which]->isPopupOpen()) << which;
        // The call-out box is placed inside the editor component.
        ASSERT_EQ (buttons[which]->getCallOutBox()->getParentComponent(), editor.get()) << "modal inside the editor";

        // Bar first, then editor, then processor, all with the popup still open; pump lets any
        // deferred deletions run.
        bar.reset();
        editor.reset();
        proc.reset();
        pump (50);
    }
}
