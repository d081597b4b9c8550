/*
 * Exercises the product's compact control strip and the editor views that host it, judged by
 * sizes, child bounds, slider text and snapping, painting and parameter values. CompactFixture
 * builds one strip on a plain 1400x400 owner after putting the processor in view mode 1, and calls
 * createControls only once the strip sits on its owner; TearDown destroys the strip before putting
 * the mode back to 0. CompactEditorFixture instead builds a whole editor through open(), which
 * sets mode and scale on the processor before the editor exists. The last test tears editor and
 * processor down with each popup open, in both views, for the sanitizers to watch.
 */
#include "PanelFixture.h"

#include "framework/look/LookFixture.h"
#include "framework/core/ParamIds.h"
#include "framework/editor/PluginStatusBar.h"
#include "product/GrindstoneCompactPanel.h"
#include "product/GrindstoneEditor.h"

#include <cmath>

namespace
{
using Compact = cmn::PluginControlPanelCompact;
using Slider = Compact::VolumeSlider;
namespace ids = cmn::ParamIds;

/** The product's strip at the editor's scale, alone on a parent that holds its popups. */
struct CompactFixture : LookFixture
{
    GrindstoneProcessor processor;
    juce::Component owner;
    // Holds references to processor and owner, so it must go before either member does.
    std::unique_ptr<GrindstoneCompactPanel> strip;

    void SetUp() override
    {
        LookFixture::SetUp();
        // The strip is built with the processor already in view mode 1.
        processor.setViewMode (1);
        strip = std::make_unique<GrindstoneCompactPanel> (nullptr, processor, owner, Compact::editorScale);
        owner.setSize (1400, 400);
        owner.addAndMakeVisible (*strip);
        strip->createControls();
    }

    void TearDown() override
    {
        // Dropped explicitly so the strip is gone before the view mode is reset and the look
        // fixture is torn down.
        strip.reset();
        processor.setViewMode (0);
        LookFixture::TearDown();
    }

    // Looks an id up in the processor's parameter tree and returns it by reference, for setting
    // and reading normalised values directly.
    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameterTree().getParameter (id); }
};
} // namespace

TEST_F (CompactFixture, StripFiguresAtTheEditorScale)
{
    EXPECT_EQ (Compact::backgroundImage().getWidth(), 2660);
    EXPECT_EQ (Compact::backgroundImage().getHeight(), 605);
    // 605 x 0.5 rounds to the even 302.
    ASSERT_EQ (strip->getBounds().withZeroOrigin(), juce::Rectangle<int> (1330, 302));
    EXPECT_TRUE (strip->isOpaque());

    // Expected child bounds in strip coordinates. The meters and sliders mirror about the
    // 1330-wide strip: the input meter ends at 71 + 32 = 103 and the output meter starts at 1330 -
    // 103 = 1227. Along the bottom row the 100-wide selector ends at 551, and each 56-wide control
    // then starts 40 px after the previous one: 591, 687, 783.
    const std::pair<juce::Component*, juce::Rectangle<int>> rows[] = {
        { &strip->getInputMeter(), { 71, 64, 32, 184 } },
        { &strip->getInputSlider(), { 32, 42, 30, 229 } },
        { &strip->getOutputMeter(), { 1227, 64, 32, 184 } },
        { &strip->getOutputSlider(), { 1268, 42, 30, 229 } },
        { &strip->getBypassButton(), { 61, 255, 54, 29 } },
        { &strip->getInputSelector(), { 451, 276, 100, 24 } },
        { &strip->getDryWetControl(), { 591, 274, 56, 28 } },
        { &strip->getOsControl(), { 687, 274, 56, 28 } },
        { &strip->getCpuMeter(), { 783, 274, 56, 28 } },
    };
    for (const auto& [c, bounds] : rows)
        EXPECT_EQ (c->getBounds(), bounds) << c->getName();

    auto* panel = strip->getEmbeddedPanel();
    ASSERT_NE (panel, nullptr);
    // The panel ends at 173 + 983 = 1156, leaving 174 px on the right against 173 on the left.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (173, 21, 983, 246));
    // Seeded opposite to the expected answers, so the check proves the getter wrote both flags.
    bool self = true, children = false;
    panel->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (panel->getControls().isEmpty());
}

TEST_F (CompactFixture, BottomRowOfAShortOrNarrowStrip)
{
    // Less than 30 px high: the row takes the height less the 2-pixel gap; under 40 px wide it
    // starts at x0 = -214.
    strip->setSize (30, 20);
    // The selector starts 20 px past x0 and is 4 px shorter and 2 px lower than the row, as in the
    // full-size row (24 high at 276 against 28 at 274). Dry/wet follows at -194 + 100 + 40 = -54,
    // and the CPU meter two 96 px steps later at 138.
    EXPECT_EQ (strip->getInputSelector().getBounds(), juce::Rectangle<int> (-194, 4, 100, 14));
    EXPECT_EQ (strip->getDryWetControl().getBounds(), juce::Rectangle<int> (-54, 2, 56, 18));
    EXPECT_EQ (strip->getCpuMeter().getBounds(), juce::Rectangle<int> (138, 2, 56, 18));
}

TEST_F (CompactFixture, VolumeSliderTextsAndSnapping)
{
    auto& slider = strip->getInputSlider();
    struct Row
    {
        double level;
        const char* text;
    };
    // Levels in dB go through valueOf to slider values. Levels that round to zero show "0 dB" with
    // no sign, positive levels get a "+", and the rest show one decimal.
    const Row texts[] = { { 0.05, "0 dB" }, { -0.09, "0 dB" }, { 3.0, "+3.0 dB" }, { -6.26, "-6.3 dB" }, { -95.0, "-95.0 dB" } };
    for (const auto& row : texts)
        EXPECT_EQ (slider.getTextFromValue (Slider::valueOf (row.level)), row.text) << row.level;
    // A raw slider value of zero is the silent end and shows as text, not a number.
    EXPECT_EQ (slider.getTextFromValue (0.0), "-inf");

    struct Snap
    {
        double level, snapped;
    };
    // Snapping is to 0.1 dB, except that 0 dB catches anything short of 0.15 away: 0.14 and -0.149
    // both go to 0, while 0.16 goes to 0.2.
    const Snap snaps[] = { { 0.14, 0.0 }, { -0.149, 0.0 }, { 0.16, 0.2 }, { 1.234, 1.2 }, { -12.06, -12.1 }, { 6.0, 6.0 } };
    for (const auto& row : snaps)
    {
        const auto v = slider.snapValue (Slider::valueOf (row.level), juce::Slider::absoluteDrag);
        EXPECT_NEAR (Slider::levelOf (v), row.snapped, 1e-9) << row.level;
    }
    // Compared exactly, not within a tolerance: the snap lands on the same value valueOf gives for
    // 0 dB.
    EXPECT_EQ (slider.snapValue (Slider::valueOf (0.1), juce::Slider::absoluteDrag), Slider::valueOf (0.0)) << "exactly 0 dB";
    // Levels below the lowest shown level snap to raw 0, the "-inf" end.
    EXPECT_EQ (slider.snapValue (Slider::valueOf (-95.97), juce::Slider::absoluteDrag), 0.0) << "the floor";
    EXPECT_EQ (slider.snapValue (0.0, juce::Slider::absoluteDrag), 0.0);
}

TEST_F (CompactFixture, DoubleClickSetsZeroDecibelsAsOneGesture)
{
    for (auto* id : { ids::inLevel, ids::outLevel })
    {
        // The ids are C strings, so they are compared as std::string rather than by pointer.
        auto& slider = std::string (id) == ids::inLevel ? strip->getInputSlider() : strip->getOutputSlider();
        auto& p = param (id);
        p.setValueNotifyingHost (0.2f);
        // The slider's value is the parameter's normalised value.
        ASSERT_NEAR (slider.getValue(), 0.2, 1e-6);
        GestureCounter gestures (p);
        slider.mouseDoubleClick (mouseAt (slider, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, 2));
        // 0 dB is the normalised value exp(-0.3), about 0.741. The reset must reach the parameter
        // inside one begin/end gesture pair.
        EXPECT_NEAR (p.getValue(), std::exp (-0.3), 1e-6) << id;
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (p.getCurrentValueAsText(), "0 dB");
    }
}

TEST_F (CompactFixture, ThumbFollowsTheValueAtTheSliderWidth)
{
    auto& slider = strip->getInputSlider();
    // The thumb is drawn at the slider's 30 px width over 57, so its 96 px height becomes about
    // 50.5 px.
    EXPECT_FLOAT_EQ (slider.getThumbScale(), 30.0f / 57.0f);
    const auto th = 96.0f * 30.0f / 57.0f;
    slider.setValue (1.0);
    // At full value the thumb's top touches the slider's top; at zero its bottom sits on the
    // slider's 229 px bottom edge.
    EXPECT_NEAR (slider.getThumbArea().getY(), 0.0f, 1e-3f);
    EXPECT_NEAR (slider.getThumbArea().getHeight(), th, 1e-3f);
    slider.setValue (0.0);
    EXPECT_NEAR (slider.getThumbArea().getBottom(), 229.0f, 1e-3f);
}

TEST_F (CompactFixture, BypassButtonDrawsItsStateHalfOrRedAndBlueWithoutImage)
{
    auto& button = strip->getBypassButton();
    EXPECT_EQ (button.getName(), "bypass_btn");
    const auto normal = paint (button);
    button.triggerClick();
    // Runs the message loop briefly before the toggle and parameter are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_TRUE (button.getToggleState());
    EXPECT_EQ (param (ids::bypass).getValue(), 1.0f);
    const auto toggled = paint (button);
    // Samples a pixel near the middle of the 54x29 button, painted before and after the toggle.
    EXPECT_NE (normal.getPixelAt (27, 14), toggled.getPixelAt (27, 14)) << "the lamp is lit only while processing";
    // The cached image is the button's width and twice its 29 px height.
    EXPECT_EQ (button.getCachedImage().getWidth(), 54);
    EXPECT_EQ (button.getCachedImage().getHeight(), 58);

    // At twice the pixels the cache is made at device pixels.
    juce::Image hiDpi (juce::Image::ARGB, 108, 58, true);
    {
        juce::Graphics g (hiDpi);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        button.paintEntireComponent (g, false);
    }
    EXPECT_EQ (button.getCachedImage().getWidth(), 108);

    // With no image the button paints flat colours: red while toggled on by the first click, blue
    // once the second click turns it off.
    button.setImage ({});
    EXPECT_EQ (paint (button).getPixelAt (10, 10), juce::Colour (0xffff0000));
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (paint (button).getPixelAt (10, 10), juce::Colour (0xff0000ff));
}

TEST_F (CompactFixture, ParameterHookSeesEveryProcessorParameter)
{
    // Stands in for the hook that createControls calls, counting the calls and keeping the last
    // colour passed; returning false adds no control.
    struct Counting : GrindstoneCompactPanel
    {
        using GrindstoneCompactPanel::GrindstoneCompactPanel;
        bool addParameterControl (juce::RangedAudioParameter&, juce::Colour c) override
        {
            ++calls;
            colour = c;
            return false;
        }
        int calls = 0;
        juce::Colour colour;
    } counting (nullptr, processor, owner, Compact::editorScale);
    counting.createControls();
    // One call per processor parameter, so any parameter the strip skipped would show as a
    // shortfall.
    EXPECT_EQ (counting.calls, processor.getParameters().size());
    EXPECT_EQ (counting.colour, juce::Colour (0xff81b1ff));
}

//==============================================================================
namespace
{
// Builds the full editor; with no SetUp, every test must call open first.
struct CompactEditorFixture : LookFixture
{
    GrindstoneProcessor processor;
    std::unique_ptr<GrindstoneEditor> editor;

    // Drops the editor before resetting mode and scale on the processor that outlives it.
    void TearDown() override
    {
        editor.reset();
        processor.setViewMode (0);
        processor.setViewScale (1.0f);
        LookFixture::TearDown();
    }

    void open (int mode, float scale)
    {
        processor.setViewMode (mode);
        processor.setViewScale (scale);
        editor = std::make_unique<GrindstoneEditor> (processor);
        editor->openView();
    }
};
} // namespace

TEST_F (CompactEditorFixture, CompactViewIsTheStripUnderTheToolbar)
{
    open (1, 1.0f);
    auto* strip = dynamic_cast<GrindstoneCompactPanel*> (editor->getControlPanel());
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1330, 334));
    // The editor's 334 px height is the 302 px strip plus the 32 px row above it, where the strip
    // starts.
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 32, 1330, 302));
    EXPECT_FALSE (editor->getStatusBar()->isVisible());
}

TEST_F (CompactEditorFixture, CompactAtOneHundredFiftyPercentIs1995By501)
{
    open (1, 1.5f);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1330, 334));
    // Scaling leaves the editor's own bounds at 1330x334 but scales its bounds in the parent: 1330
    // x 1.5 = 1995 and 334 x 1.5 = 501.
    EXPECT_EQ (editor->getBoundsInParent().withZeroOrigin(), juce::Rectangle<int> (1995, 501));
}

TEST_F (CompactEditorFixture, FullViewHasTheStatusBarAlongTheBottom)
{
    open (0, 1.0f);
    auto* bar = dynamic_cast<cmn::PluginStatusBar*> (editor->getStatusBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->getBottom(), editor->getHeight());
    EXPECT_EQ (bar->getHeight(), cmn::PluginStatusBar::barHeight);
    EXPECT_EQ (bar->getWidth(), editor->getWidth());
}

TEST_F (CompactEditorFixture, EditorThenProcessorDeletedWithEachPopupOpen)
{
    // Run under the sanitizers: a popup outliving its button, the editor or the processor
    // shows here.
    for (int mode : { 0, 1 })
        for (int which = 0; which < 3; ++which)
        {
            // A fresh processor and editor for each of the 2 views times 3 popup buttons, six
            // rounds in all.
            auto proc = std::make_unique<GrindstoneProcessor>();
            proc->setViewMode (mode);
            auto ed = std::make_unique<GrindstoneEditor> (*proc);
            ed->openView();
            // The full view takes the three buttons from the status bar, the compact view from the
            // strip.
            cmn::StatusBarButton* buttons[3] {};
            if (mode == 0)
            {
                auto& bar = *dynamic_cast<cmn::PluginStatusBar*> (ed->getStatusBar());
                buttons[0] = &bar.getDryWetControl();
                buttons[1] = &bar.getOsControl();
                buttons[2] = &bar.getCpuMeter();
            }
            else
            {
                auto& strip = *dynamic_cast<cmn::PluginControlPanelCompact*> (ed->getControlPanel());
                buttons[0] = &strip.getDryWetControl();
                buttons[1] = &strip.getOsControl();
                buttons[2] = &strip.getCpuMeter();
            }
            buttons[which]->openPopup();
            ASSERT_TRUE (buttons[which]->isPopupOpen());
            // The callout hangs on the editor, not on its button, so deleting the editor must take
            // it along.
            EXPECT_EQ (buttons[which]->getCallOutBox()->getParentComponent(), ed.get());
            ed.reset();
            proc->setViewMode (0);
            proc.reset();
            // Lets any deferred deletions and callbacks run after both objects are gone.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
}
