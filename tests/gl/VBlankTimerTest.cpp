#include <gtest/gtest.h>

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
} // namespace

// Off a window, on one, off it again through the parent, and on a new window after the old one
// was deleted: the ticks come all along, and from the window's v-blank whenever there is a
// window. On v-blanks a tick is never closer to the last than the interval; off a window
// JUCE's timer stands in, whose gaps average the interval but may be shorter after a callback
// came late (34 ms for 40 with six test programs at once).
TEST (VBlankTimer, TicksAtItsIntervalOnAndOffWindowsAndRidesTheWindowsVBlank)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    juce::Component window, child;
    window.setSize (100, 100);
    window.addAndMakeVisible (child);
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

TEST (VBlankTimer, AnOwnerDeletedFirstLeavesTheTimerQuiet)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    auto window = std::make_unique<juce::Component>();
    window->setSize (100, 100);
    window->addToDesktop (0);
    window->setVisible (true);
    int ticks = 0;
    kvb::VBlankTimer timer (*window, [&] { ++ticks; });
    timer.startTimer (20);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks >= 2; }));

    window.reset();
    ticks = 0;
    pumpFor (150);
    EXPECT_EQ (ticks, 0);
    timer.startTimer (20); // harmless without an owner
    pumpFor (60);
    EXPECT_EQ (ticks, 0);
}
