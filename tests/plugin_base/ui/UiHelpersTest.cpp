/*
 * The UI helpers are driven by hand rather than by their timers or the OS. Each test either stops
 * the helper's timer and calls timerCallback or update itself, or feeds it synthetic mouse events
 * built around a plain target component. For the painted lines, the result is checked by rendering
 * into an ARGB image and scanning for pixels of the colours the test expects.
 */
#include "support/SyntheticMouse.h"

#include "plugin_base/ui/CPUMeter.h"
#include "plugin_base/ui/LabelValueLine.h"
#include "plugin_base/ui/LongPressActionHelper.h"
#include "plugin_base/ui/PopupMenuHelper.h"
#include "plugin_base/ui/TooltipLine.h"

#include <gtest/gtest.h>

TEST (CPUMeter, LoadIsClampedSmoothedAndShownInWholePercents)
{
    // The load starts at 1.7, above the top of the range, so the first reading shows the clamp.
    std::atomic<double> load { 1.7 };
    kvb::CPUMeter meter (load, 50, 0.0, 10000.0);
    // With the timer stopped, each timerCallback below is exactly one reading, so the values are
    // deterministic.
    meter.stopTimer();

    meter.timerCallback();
    EXPECT_DOUBLE_EQ (meter.getValue(), 1.0) << "clamped to 1, an instant attack";

    // A negative load clamps to 0, so the meter falls from 1 on its release curve instead of
    // jumping.
    load = -0.2;
    meter.timerCallback();
    const auto afterOne = meter.getValue();
    EXPECT_GT (afterOne, 0.9) << "clamped to 0 and falling slowly on the release";
    EXPECT_LT (afterOne, 1.0);
    // The value must be a multiple of 0.01, within 1e-9.
    EXPECT_NEAR (afterOne * 100.0, std::round (afterOne * 100.0), 1.0e-9) << "whole percents";

    // Loads of 0.5 still lie below afterOne, so three more readings keep the value falling.
    load = 0.5;
    for (int i = 0; i < 3; ++i)
        meter.timerCallback();
    EXPECT_LT (meter.getValue(), afterOne);
}

namespace
{
struct LongPressTest : ::testing::Test
{
    juce::Component target;
    std::vector<juce::Point<int>> fired;
    // The final list holds the input source types allowed to arm; only the mouse is listed.
    kvb::LongPressActionHelper helper { &target, [this] (juce::Point<int> p) { fired.push_back (p); }, 400, 8.0f,
                                        { (int) juce::MouseInputSource::InputSourceType::mouse } };

    // Every event keeps its mouse-down point at (10, 10), so a drag is judged by its distance from
    // the press. The cases show that 5 pixels stays within the limit and 20 does not.
    juce::MouseEvent at (float x, float y) { return synthetic_mouse::event (target, { x, y }, { 10.0f, 10.0f }); }
};
} // namespace

TEST_F (LongPressTest, FiresOnlyForAStillPressHeldUntilTheTimer)
{
    // dragTo is the x of the first drag; release adds a mouse-up before the timer; fires is
    // whether one point should be reported.
    struct Case { const char* what; float dragTo; bool release; bool fires; };
    const Case cases[] = {
        { "held still", 10.0f, false, true },
        { "released first", 10.0f, true, false },
        { "moved too far and back", 30.0f, false, false },
        { "moved a little", 15.0f, false, true },
    };
    for (const auto& c : cases)
    {
        fired.clear();
        helper.mouseDown (at (10.0f, 10.0f));
        EXPECT_TRUE (helper.isArmed()) << c.what;
        helper.mouseDrag (at (c.dragTo, 10.0f));
        if (c.dragTo > 20.0f)
            helper.mouseDrag (at (12.0f, 10.0f)); // back near the start: the press was still judged moved
        if (c.release)
            helper.mouseUp (at (10.0f, 10.0f));
        // This stands in for the long-press timer expiring.
        helper.timerCallback();
        EXPECT_EQ (fired.size(), c.fires ? 1u : 0u) << c.what;
        // After the timer, the helper is disarmed whether or not it fired.
        EXPECT_FALSE (helper.isArmed());
        // Clears any leftover state so the next case starts fresh.
        helper.cancel();
    }
}

TEST_F (LongPressTest, SourcesOutsideTheListNeverArm)
{
    // A touch source is not in the allowed list, so trigger leaves the helper unarmed.
    helper.trigger ({ 3, 4 }, (int) juce::MouseInputSource::InputSourceType::touch);
    EXPECT_FALSE (helper.isArmed());
    helper.trigger ({ 3, 4 }, (int) juce::MouseInputSource::InputSourceType::mouse);
    EXPECT_TRUE (helper.isArmed());
    helper.timerCallback();
    ASSERT_EQ (fired.size(), 1u);
    EXPECT_EQ (fired[0], juce::Point<int> (3, 4));
}

TEST (PopupMenuHelper, ARightClickAsksForItemsAndAnEmptyMenuOpensNothing)
{
    juce::Component target;
    int populated = 0;
    juce::Point<int> where;
    kvb::PopupMenuHelper helper (&target, [&] (juce::PopupMenu&, juce::PopupMenu::Options&, juce::Point<int> p)
    {
        ++populated;
        where = p;
    });
    helper.mouseDown (synthetic_mouse::event (target, { 5.0f, 6.0f }, { 5.0f, 6.0f }));
    EXPECT_EQ (populated, 0) << "left button";
    // An x of 5.4 arrives as 5 in the integer point passed to the populate callback.
    helper.mouseDown (synthetic_mouse::event (target, { 5.4f, 6.0f }, { 5.4f, 6.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (populated, 1);
    EXPECT_EQ (where, juce::Point<int> (5, 6));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu window for an empty menu";
    helper.detach();
}

TEST (TooltipLine, ShowsTheNameAndTipOfTheComponentUnderTheMouse)
{
    kvb::TooltipLine line;
    // Stops the timer so the tooltip is driven only by the explicit update calls.
    line.stopTimer();
    juce::Component parent;
    parent.setName ("Drive");
    juce::TextButton knob;
    knob.setTooltip ("Turn for more");
    parent.addAndMakeVisible (knob);

    // Judging by the cases below, the three flags mean touch, another process in front, and a
    // mouse button down.
    line.update (&knob, false, false, false);
    EXPECT_TRUE (line.isShown());
    EXPECT_EQ (line.getTip(), "Turn for more");
    EXPECT_EQ (line.getName(), "Drive") << "the parent's name for a nameless client";

    line.update (&knob, false, false, true);
    EXPECT_TRUE (line.getTip().isEmpty()) << "a button is down";
    line.update (&knob, false, true, false);
    EXPECT_TRUE (line.getTip().isEmpty()) << "another process in front";
    line.update (&knob, true, false, false);
    EXPECT_FALSE (line.isShown()) << "touch";

    // Restores the shown state before painting, since the touch case hid the line.
    line.update (&knob, false, false, false);
    line.setSize (300, 40);
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    juce::Graphics g (image);
    line.paintEntireComponent (g, false);
    bool orange = false, white = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Orange is taken as strong red with little blue, and white as strong red and strong
            // blue.
            orange = orange || (p.getAlpha() > 200 && p.getRed() > 200 && p.getBlue() < 60);
            white = white || (p.getAlpha() > 200 && p.getRed() > 200 && p.getBlue() > 200);
        }
    EXPECT_TRUE (orange) << "the name";
    EXPECT_TRUE (white) << "the tip";
}

TEST (LabelValueLine, DrawsTheLabelThenTheValueToItsRight)
{
    kvb::LabelValueLine line;
    line.label = "Gain";
    line.value = "12 dB";
    line.setColour (kvb::LabelValueLine::labelColourId, juce::Colours::red);
    line.setColour (kvb::LabelValueLine::valueColourId, juce::Colours::blue);
    line.setSize (200, 20);
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    juce::Graphics g (image);
    line.paintEntireComponent (g, false);
    // The image is scanned column by column: lastRed ends as the rightmost red column and
    // firstBlue as the leftmost blue one.
    int lastRed = -1, firstBlue = 1000;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 20; ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 150 && p.getRed() > 150 && p.getBlue() < 80)
                lastRed = x;
            if (p.getAlpha() > 150 && p.getBlue() > 150 && p.getRed() < 80)
                firstBlue = juce::jmin (firstBlue, x);
        }
    EXPECT_GT (lastRed, 0);
    // Every blue (value) pixel must lie to the right of every red (label) pixel.
    EXPECT_GT (firstBlue, lastRed);
}
