/*
 * Checks kvb::UIState over a NonParamsValueTreeState: typed reads with defaults, view settings
 * held to the values offered, and a component whose size it stores and applies.
 */
#include <gtest/gtest.h>
#include "plugin_base/state/UIState.h"

namespace
{
struct UIStateTest : ::testing::Test
{
    kvb::NonParamsValueTreeState holder { "ui_state" };
    // 1024 by 800 is the size reported and applied while none is stored.
    kvb::UIState ui { holder, 1024, 800 };
};
} // namespace

TEST_F (UIStateTest, TypedGettersAndDefaults)
{
    EXPECT_TRUE (holder.state.hasType ("ui_state"));
    EXPECT_EQ (ui.getInt ("wnd_width", -1), -1);
    // The string "900" reads back as the int 900.
    ui.setProperty ("wnd_width", "900"); // another type converts
    EXPECT_EQ (ui.getInt ("wnd_width", -1), 900);
    ui.setProperty ("ctrl.min", true);
    EXPECT_TRUE (ui.getBool ("ctrl.min", false));
    ui.setProperty ("x", 0.25);
    EXPECT_FLOAT_EQ (ui.getFloat ("x", 1.0f), 0.25f);
}

TEST_F (UIStateTest, ViewSettingsFromOutsideAreKeptToOfferedValues)
{
    EXPECT_EQ (ui.getViewMode(), 0);
    EXPECT_FLOAT_EQ (ui.getViewScale(), 1.0f);

    struct ModeCase { juce::var stored; int expected; };
    // View mode is held to 0 or 1: −5 gives 0, 7 gives 1, the string "1" reads as 1, and junk or
    // NaN fall back to 0.
    const ModeCase modes[] = { { 0, 0 }, { 1, 1 }, { -5, 0 }, { 7, 1 }, { "1", 1 }, { "junk", 0 },
                               { std::numeric_limits<double>::quiet_NaN(), 0 } };
    for (const auto& c : modes)
    {
        ui.setProperty ("view_mode", c.stored);
        EXPECT_EQ (ui.getViewMode(), c.expected) << c.stored.toString();
    }

    struct ScaleCase { juce::var stored; float expected; };
    // Scale keeps 0.75, 1.25 and 1.5, also when given as text. Zero, negative, huge and infinite
    // values, and in-between ones such as 1.3, fall back to 1.
    const ScaleCase scales[] = { { 0.75, 0.75f }, { 1.25, 1.25f }, { 1.5f, 1.5f }, { 0.0, 1.0f }, { -2.0, 1.0f },
                                 { 1000.0, 1.0f }, { 1.3, 1.0f }, { "1.25", 1.25f },
                                 { std::numeric_limits<double>::infinity(), 1.0f } };
    for (const auto& c : scales)
    {
        ui.setProperty ("view_scale", c.stored);
        EXPECT_FLOAT_EQ (ui.getViewScale(), c.expected) << c.stored.toString();
    }
}

TEST_F (UIStateTest, AttachedComponentKeepsItsSize)
{
    EXPECT_EQ (ui.getStoredBounds(), juce::Rectangle<int> (0, 0, 1024, 800));
    {
        juce::Component c;
        ui.attach (&c);
        EXPECT_EQ (c.getWidth(), 1024);
        c.setSize (640, 480);
        EXPECT_EQ (ui.getStoredBounds(), juce::Rectangle<int> (0, 0, 640, 480));

        juce::Component second;
        // While the first component is attached a second is left alone, its width still 0.
        ui.attach (&second); // already attached: ignored
        EXPECT_EQ (second.getWidth(), 0);
    }
    // The component is gone; the UI state must have let go of it.
    juce::Component third;
    // Once the first is destroyed attaching works again, and the new component takes the last
    // stored width, 640.
    ui.attach (&third);
    EXPECT_EQ (third.getWidth(), 640);
}
