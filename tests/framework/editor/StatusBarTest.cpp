/*
 * Checks the plugin status bar against a CommonProcessor: which controls show as the bar narrows,
 * where each item sits, how the bypass button draws and writes its parameter, and how the input
 * selector, dry/wet and oversampling controls follow parameters set off the message thread. The
 * fixture builds the bar on a plain owner component and destroys it in TearDown before the base
 * fixture's own teardown. Controls pick up parameter changes only when the message loop runs, so
 * tests call pump after each write. The last tests build a StatusBarButton and a choice selector
 * directly to check drawing and empty bindings.
 */
#include "framework/look/LookFixture.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/core/ParamIds.h"
#include "framework/editor/PluginStatusBar.h"
#include "support/CommonProcessor.h"
#include "support/MessagePump.h"

namespace
{
using cmn::PluginStatusBar;
namespace ids = cmn::ParamIds;

struct StatusBarTest : LookFixture
{
    CommonProcessor processor;
    juce::Component owner;
    // Held by pointer so TearDown can destroy the bar before LookFixture::TearDown runs; it is
    // built from both members above.
    std::unique_ptr<PluginStatusBar> bar;

    void SetUp() override
    {
        LookFixture::SetUp();
        bar = std::make_unique<PluginStatusBar> (owner, processor);
        owner.setSize (1200, 300);
        owner.addAndMakeVisible (*bar);
    }
    void TearDown() override
    {
        bar.reset();
        LookFixture::TearDown();
    }

    // Runs the message loop for 30 ms, long enough for queued parameter updates to reach the
    // controls.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
};

/** A button with no popup, to look at its drawing alone. */
struct PlainButton : cmn::StatusBarButton
{
    // Passes an empty second argument to the base and returns no popup, so only the button's own
    // painting is exercised.
    explicit PlainButton (juce::Component& owner) : cmn::StatusBarButton (owner, {}) {}
    std::unique_ptr<juce::Component> createPopup() override { return nullptr; }
};
} // namespace

// The fixed items sum to 301 + 142 = 443 pixels. At 500 wide, 57 remain, more than 56, so the CPU
// meter shows; at 499 only 56 remain. The meter then takes 67, so oversampling needs 443 + 67 + 57
// = 567 and dry/wet needs 443 + 134 + 57 = 634.
TEST_F (StatusBarTest, NarrowingHidesDryWetThenOversamplingThenCpu)
{
    struct Row
    {
        int width;
        bool dryWet, os, cpu;
    };
    // Fixed items take 11 + 32 + 22 + 100 + 5 + 120 + 11 on the left and 11 + 120 + 11 on the
    // right; each 56-pixel button needs more than 56 pixels left, plus its 11-pixel gap.
    const Row rows[] = {
        { 1000, true, true, true }, { 634, true, true, true }, { 633, false, true, true },
        { 567, false, true, true }, { 566, false, false, true }, { 500, false, false, true },
        { 499, false, false, false }, { 300, false, false, false },
    };
    for (const auto& row : rows)
    {
        // Setting the size lays the bar out at once; visibility is read with no pump in between.
        bar->setSize (row.width, PluginStatusBar::barHeight);
        SCOPED_TRACE (row.width);
        EXPECT_EQ (bar->getDryWetControl().isVisible(), row.dryWet);
        EXPECT_EQ (bar->getOsControl().isVisible(), row.os);
        EXPECT_EQ (bar->getCpuMeter().isVisible(), row.cpu);
    }
}

// Left to right: bypass at 11, the input selector at 11 + 32 + 22 = 65, the input meter 5 past its
// end at 170. From the right: the output meter at 1000 - 11 - 120 = 869, then each 56-wide button
// 11 further left, at 802, 735 and 668. The selector and meters are inset 2 pixels top and bottom.
TEST_F (StatusBarTest, LayoutAtFullWidth)
{
    bar->setSize (1000, 32);
    EXPECT_EQ (bar->getBypassButton().getBounds(), juce::Rectangle<int> (11, 0, 32, 32));
    EXPECT_EQ (bar->getInputSelector().getBounds(), juce::Rectangle<int> (65, 2, 100, 28));
    EXPECT_EQ (bar->getInputMeter().getBounds(), juce::Rectangle<int> (170, 2, 120, 28));
    EXPECT_EQ (bar->getOutputMeter().getBounds(), juce::Rectangle<int> (869, 2, 120, 28));
    EXPECT_EQ (bar->getCpuMeter().getBounds(), juce::Rectangle<int> (802, 0, 56, 32));
    EXPECT_EQ (bar->getOsControl().getBounds(), juce::Rectangle<int> (735, 0, 56, 32));
    EXPECT_EQ (bar->getDryWetControl().getBounds(), juce::Rectangle<int> (668, 0, 56, 32));

    // A hidden button still gets min(r, 56) pixels.
    bar->setSize (600, 32);
    // At 600 wide, 157 pixels remain after the fixed items; CPU and oversampling each take 67,
    // leaving r = 23 for dry/wet, which is hidden yet still sized.
    EXPECT_FALSE (bar->getDryWetControl().isVisible());
    EXPECT_EQ (bar->getDryWetControl().getWidth(), 23);
}

// Three widths at or under 22, zero included, are tried; every child, and the bypass button by
// name, must come out zero wide.
TEST_F (StatusBarTest, TwentyTwoPixelsOrLessGiveEveryItemZeroWidth)
{
    for (int w : { 22, 10, 0 })
    {
        bar->setSize (w, 32);
        for (auto* c : bar->getChildren())
            EXPECT_EQ (c->getWidth(), 0) << w << " " << c->getName();
        EXPECT_EQ (bar->getBypassButton().getWidth(), 0);
    }
}

TEST_F (StatusBarTest, BypassDrawsOnePlainGlyphWhenOnAndAHaloedAccentGlyphWhenOff)
{
    auto& button = bar->getBypassButton();
    button.setBounds (0, 0, 32, 32);
    // Counts fully opaque pixels whose colour, ignoring alpha, equals c exactly; antialiased edge
    // pixels do not count.
    auto inkOf = [&] (juce::Colour c, const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255 && p.withAlpha (1.0f) == c)
                    ++n;
        return n;
    };
    // Counts every pixel with any alpha, so a faint halo adds to the total.
    auto anyInk = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };

    // A parameter value of 1 turns the button's toggle state on, but only once the message loop
    // has run.
    processor.param (ids::bypass).setValueNotifyingHost (1.0f);
    pump();
    ASSERT_TRUE (button.getToggleState());
    const auto on = paint (button);
    // Toggled on, the glyph is in the plain toolbar text colour and no opaque pixel carries the
    // active colour.
    EXPECT_GT (inkOf (key (cmn::ColourKeys::toolbarText), on), 10);
    EXPECT_EQ (inkOf (key (cmn::ColourKeys::toolbarActiveText), on), 0);

    processor.param (ids::bypass).setValueNotifyingHost (0.0f);
    pump();
    ASSERT_FALSE (button.getToggleState());
    const auto off = paint (button);
    // Toggled off, the glyph takes the active text colour instead.
    EXPECT_GT (inkOf (key (cmn::ColourKeys::toolbarActiveText), off), 10);
    // The translucent halo is 10 % larger than the glyph: more pixels carry ink.
    EXPECT_GT (anyInk (off), anyInk (on));
}

// The bypass parameter starts at 0; one click, then a pump, leaves it at 1.
TEST_F (StatusBarTest, BypassClickSetsTheParameterAsOneGesture)
{
    auto& button = bar->getBypassButton();
    ASSERT_EQ (processor.param (ids::bypass).getValue(), 0.0f);
    button.triggerClick();
    pump();
    EXPECT_EQ (processor.param (ids::bypass).getValue(), 1.0f);
    EXPECT_EQ (button.getTooltip(), "Enable/disable processing");
}

TEST_F (StatusBarTest, ControlsFollowParametersWrittenOnAnotherThread)
{
    pump();
    auto* box = bar->getInputSelector().getComboBox();
    ASSERT_NE (box, nullptr);
    // Defaults: input mode Mono out of four items, dry/wet at 100 % and oversampling Off.
    EXPECT_EQ (box->getText(), "Mono");
    EXPECT_EQ (box->getNumItems(), 4);
    // The style property tags the box so the look draws it in the InputSelector style.
    EXPECT_EQ (box->getProperties()[cmn::KvLook::styleProperty].toString(), "InputSelector");
    EXPECT_EQ (bar->getDryWetControl().getValueText(), "100%");
    EXPECT_EQ (bar->getOsControl().getValueText(), "Off");

    // Choice and factor parameters are written in normalised form, so index 1 and factor 2 go
    // through convertTo0to1; dry/wet 0.25 is already normalised and shows as 25 %.
    processor.setFromOtherThread (ids::inMode, processor.param (ids::inMode).convertTo0to1 (1.0f));
    processor.setFromOtherThread (ids::dryWet, 0.25f);
    processor.setFromOtherThread (ids::osFactor, processor.param (ids::osFactor).convertTo0to1 (2.0f));
    // Nothing changes until the message thread runs.
    EXPECT_EQ (bar->getDryWetControl().getValueText(), "100%");
    pump();
    EXPECT_EQ (box->getText(), "Left");
    EXPECT_EQ (bar->getDryWetControl().getValueText(), "25%");
    // The oversampling text is compared with the parameter's own text rather than with a literal.
    EXPECT_EQ (bar->getOsControl().getValueText(), processor.param (ids::osFactor).getCurrentValueAsText());

    // And the box drives the parameter.
    box->setSelectedId (3, juce::sendNotificationSync);
    // Item ID 3 gives choice index 2, and index 1 showed as Left above, so item IDs run one above
    // the indexes.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (processor.param (ids::inMode)).getIndex(), 2);
}

// With only a glyph, ink stays inside the glyph box and x 22 to 55 is blank; value text added
// after it starts at x 21 or later; with no glyph the text starts within 4 pixels of the left
// edge.
TEST_F (StatusBarTest, ButtonDrawsGlyphInItsBoxAndTextAfterIt)
{
    PlainButton button (owner);
    button.setSize (56, 32);
    const auto glyphBox = juce::Rectangle<int> (0, 0, cmn::StatusBarButton::glyphBoxWidth, 32);

    button.setIconGlyph (cmn::glyph::cpu);
    auto glyphOnly = paint (button);
    EXPECT_GT (maxAlpha (glyphOnly, glyphBox), 128);
    EXPECT_EQ (maxAlpha (glyphOnly, { 22, 0, 34, 32 }), 0);

    button.setValueText ("88%");
    const auto both = paint (button);
    EXPECT_GE (leftmostInk (both, { 21, 0, 35, 32 }), 21);

    // With no glyph the text starts at the left edge.
    button.setIconGlyph ({});
    const auto textOnly = paint (button);
    EXPECT_LT (leftmostInk (textOnly, { 0, 0, 56, 32 }), 4);
}

TEST_F (StatusBarTest, MissingParametersLeaveControlsEmpty)
{
    // A choice selector bound to nothing, or to a float parameter, has no buttons.
    cmn::StatusBarButton::ParameterChoiceSelector none (owner, nullptr);
    // A null parameter gives a selector with no buttons, and so does a float parameter, which has
    // no choices to offer.
    EXPECT_EQ (none.getNumButtons(), 0);
    none.setSize (100, 28); // lays out nothing, and does not fail
    juce::AudioParameterFloat floatParam ("f", "F", 0.0f, 1.0f, 0.5f);
    cmn::StatusBarButton::ParameterChoiceSelector wrongType (owner, &floatParam);
    EXPECT_EQ (wrongType.getNumButtons(), 0);
}
