#include <gtest/gtest.h>

#include "plugin_base/ui/DisplayRefreshFallback.h"
#include "plugin_base/ui/VBlankTimer.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include <memory>

namespace
{
struct Ticks
{
    int count = 0;
    std::vector<double> times;
    void operator()()
    {
        ++count;
        times.push_back (juce::Time::getMillisecondCounterHiRes());
    }
    /** The shortest gap between two ticks, in ms. */
    double shortestGap() const
    {
        double gap = 1.0e9;
        for (size_t i = 1; i < times.size(); ++i)
            gap = juce::jmin (gap, times[i] - times[i - 1]);
        return gap;
    }
    /** The mean gap between the first tick and the last, in ms. */
    double meanGap() const
    {
        return times.size() < 2 ? 0.0 : (times.back() - times.front()) / (double) (times.size() - 1);
    }
};

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A window-to-be with a child, on a display. */
struct VBlankTimer : ::testing::Test
{
    juce::Component window, child;

    void SetUp() override
    {
        if (! canOpenWindows())
            GTEST_SKIP() << "no display";
        installLoggingXErrorHandler();
        window.setSize (100, 100);
        window.addAndMakeVisible (child);
    }
};
} // namespace

// Off a window, on one, off it again through the parent, and on a new window after the old one
// was deleted: the ticks come all along, and from the window's v-blank whenever there is a
// window. On v-blanks a tick is never closer to the last than the interval; off a window
// JUCE's timer stands in, whose gaps average the interval but may be shorter after a callback
// came late (34 ms for 40 with six test programs at once).
TEST_F (VBlankTimer, TicksAtItsIntervalOnAndOffWindowsAndRidesTheWindowsVBlank)
{
    Ticks ticks;
    kvb::VBlankTimer timer (child, [&] { ticks(); });
    constexpr int interval = 40;
    timer.startTimer (interval);

    const auto expectTicks = [&] (const char* where, bool onVBlank)
    {
        ticks = {};
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ticks.count >= 5; })) << where;
        if (onVBlank)
            EXPECT_GE (ticks.shortestGap(), interval - 1.5) << where;
        EXPECT_GE (ticks.meanGap(), interval - 1.5) << where;
        EXPECT_EQ (timer.isRidingVBlank(), onVBlank) << where;
    };

    expectTicks ("before any window", false);

    window.addToDesktop (0);
    window.setVisible (true);
    expectTicks ("on a window", true);

    window.removeChildComponent (&child);
    expectTicks ("taken off the window", false);

    window.addAndMakeVisible (child);
    expectTicks ("back on the window", true);

    // The window dies under it, a new one is made (perhaps at the dead one's address).
    window.removeFromDesktop();
    window.addToDesktop (0);
    expectTicks ("on a new window", true);

    timer.stopTimer();
    ticks = {};
    pumpFor (200);
    EXPECT_EQ (ticks.count, 0) << "ticks after stopTimer";
    EXPECT_FALSE (timer.isTimerRunning());
    window.removeFromDesktop();
}

TEST_F (VBlankTimer, AnOwnerDeletedFirstLeavesTheTimerQuiet)
{
    auto ownWindow = std::make_unique<juce::Component>();
    ownWindow->setSize (100, 100);
    ownWindow->addToDesktop (0);
    ownWindow->setVisible (true);
    int ticks = 0;
    kvb::VBlankTimer timer (*ownWindow, [&] { ++ticks; });
    timer.startTimer (20);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks >= 2; }));

    ownWindow.reset();
    ticks = 0;
    pumpFor (150);
    EXPECT_EQ (ticks, 0);
    timer.startTimer (20); // harmless without an owner
    pumpFor (60);
    EXPECT_EQ (ticks, 0);
}

// Without its fallback the timer ticks only on a window's v-blanks: none before the window,
// none once taken off it.
TEST_F (VBlankTimer, WithoutFallbackTicksOnlyOnAWindow)
{
    int ticks = 0;
    kvb::VBlankTimer timer (child, [&] { ++ticks; });
    timer.setFallsBackToTimer (false);
    timer.startTimer (1);
    pumpFor (150);
    EXPECT_EQ (ticks, 0) << "before any window";

    window.addToDesktop (0);
    window.setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ticks >= 5; })) << "on a window";

    window.removeChildComponent (&child);
    ticks = 0;
    pumpFor (150);
    EXPECT_EQ (ticks, 0) << "taken off the window";
    window.removeFromDesktop();
}

// A display that reports no refresh rate (this X server without a window manager) paces a
// window made after the fallback at 60 Hz, not JUCE's 100; a display with a rate keeps it.
TEST (DisplayRefreshFallback, AWindowOnADisplayWithoutARateTicksAtSixtyHertz)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    ASSERT_FALSE (displays.displays.isEmpty());
    const auto saved = displays.displays;
    displays.displays.getReference (0).verticalFrequencyHz.reset();
    displays.displays.add (displays.displays.getFirst());
    displays.displays.getReference (1).verticalFrequencyHz = 144.0;

    EXPECT_EQ (kvb::DisplayRefreshFallback::apply(), 1);
    EXPECT_EQ (displays.displays.getReference (0).verticalFrequencyHz, kvb::DisplayRefreshFallback::fallbackHz);
    EXPECT_EQ (displays.displays.getReference (1).verticalFrequencyHz, 144.0);
    displays.displays.removeLast();

    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    Ticks ticks;
    kvb::VBlankTimer timer (window, [&] { ticks(); });
    timer.startTimer (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks.count >= 30; }));
    EXPECT_GE (ticks.meanGap(), 15.0); // JUCE paces 60 Hz as 16 ms; its fallback was 10 ms
    window.removeFromDesktop();
    displays.displays = saved;
}
