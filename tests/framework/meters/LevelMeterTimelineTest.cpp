/*
 * Tests cmn::LevelMeterTimeline, which reads a level through one callback and the time through
 * another, and builds a path of recent readings on update. The fixture controls both callbacks:
 * nowMs moves only through step, and the sampler counts its calls and returns a level the test can
 * set. The tests cover the 4 ms sampling rate, the mapping of dB onto y, scrolling and history
 * size, and the cases that give an empty path.
 */
#include <gtest/gtest.h>

#include "framework/meters/LevelMeterTimeline.h"

namespace
{
struct TimelineFixture : ::testing::Test
{
    double nowMs = 1000.0;
    float level = -20.0f;
    int samples = 0;
    // The lambdas read the fixture's fields through this. timeline is declared last, so it is
    // built after those fields and destroyed before them.
    cmn::LevelMeterTimeline timeline { [this] { ++samples; return level; }, [this] { return nowMs; } };

    const juce::Path& step (double ms)
    {
        nowMs += ms;
        return timeline.update();
    }
};
} // namespace

TEST_F (TimelineFixture, SamplesEveryFourMillisecondsOnly)
{
    timeline.setBounds ({ 0, 0, 300, 112 }, { -100.0f, 12.0f });
    timeline.update(); // the first call starts the clock
    // 4 ms after the clock starts, exactly one sample is taken.
    step (4.0);
    EXPECT_EQ (samples, 1);
    const auto first = timeline.update().toString();
    // Only 3 ms have passed since the last sample, so the sampler is not called and the path is
    // unchanged.
    step (3.0);
    EXPECT_EQ (samples, 1) << "within 4 ms: no new sample";
    EXPECT_EQ (timeline.update().toString(), first);
}

TEST_F (TimelineFixture, OneReadingIsAFlatLineAcrossAndLevelsMapOntoTheHeight)
{
    timeline.setBounds ({ 10, 20, 300, 112 }, { -100.0f, 12.0f });
    timeline.update();

    struct Case
    {
        float db, y;
    };
    // y = bottom + (db - min) (top - bottom) / (max - min), not clamped.
    for (auto c : { Case { 12.0f, 20.0f }, Case { -100.0f, 132.0f }, Case { 24.0f, 8.0f }, Case { -44.0f, 76.0f } })
    {
        // Each case gets a fresh timeline that returns c.db. With the bottom at 132 and the range
        // -100..12, -44 dB gives 132 + 56 * (20 - 132) / 112 = 76, and 24 dB rises above the top
        // to 8.
        cmn::LevelMeterTimeline fresh ([&] { return c.db; }, [this] { return nowMs; });
        fresh.setBounds ({ 10, 20, 300, 112 }, { -100.0f, 12.0f });
        fresh.update();
        nowMs += 4.0;
        const auto bounds = fresh.update().getBounds();
        // The path spans the full width at zero height: a single reading drawn flat across.
        EXPECT_EQ (bounds, juce::Rectangle<float> (10.0f, c.y, 300.0f, 0.0f)) << c.db;
    }
}

TEST_F (TimelineFixture, ReadingsScrollRightAt250PixelsPerSecondAndTheHistoryGrowsAtUpdate)
{
    timeline.setBounds ({ 0, 0, 300, 112 }, { -100.0f, 12.0f });
    // Before the first update the history holds a single slot.
    EXPECT_EQ (timeline.getHistorySize(), 1) << "the GL thread grows it, not layout";
    timeline.update();
    level = 12.0f;
    step (4.0);
    // 300 px at one reading per pixel, 4 ms per reading, makes 1.2 s of history.
    EXPECT_EQ (timeline.getHistorySize(), 300) << "one reading per pixel: 1.2 s at 4 ms";
    level = -100.0f;
    for (int i = 0; i < 25; ++i) // 100 ms later the loud reading lies 25 px to the right
        step (4.0);
    const auto& path = timeline.update();
    // The 12 dB reading maps to the top, y = 0, so the path's top edge stays there while that
    // reading is on screen.
    EXPECT_FLOAT_EQ (path.getBounds().getY(), 0.0f) << "the loud reading is still shown";

    for (int i = 0; i < 300; ++i) // 1.2 s on, it has scrolled past the right edge
        step (4.0);
    // After 300 more readings at -100 dB every point lies at the bottom, y = 112.
    EXPECT_FLOAT_EQ (timeline.update().getBounds().getY(), 112.0f);

    timeline.setBounds ({ 0, 0, 100, 112 }, { -100.0f, 12.0f });
    step (4.0);
    // Shrinking to 100 px does not shrink the history.
    EXPECT_EQ (timeline.getHistorySize(), 300) << "a narrower width keeps the longer history";
}

TEST_F (TimelineFixture, EmptyBoundsOrRangeOrNoSamplerGiveNoPath)
{
    timeline.setBounds ({ 0, 0, 0, 50 }, { -100.0f, 12.0f });
    timeline.update();
    EXPECT_TRUE (step (4.0).isEmpty());
    timeline.setBounds ({ 0, 0, 50, 50 }, { 0.0f, 0.0f });
    // An empty dB range of 0..0 also gives an empty path.
    EXPECT_TRUE (step (4.0).isEmpty());

    // A default-constructed, empty sampler yields no readings and so no path.
    cmn::LevelMeterTimeline silent ({}, [this] { return nowMs; });
    silent.setBounds ({ 0, 0, 50, 50 }, { -100.0f, 12.0f });
    silent.update();
    nowMs += 4.0;
    EXPECT_TRUE (silent.update().isEmpty());
}
