#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "framework/meters/vg/Context.h"
#include "product/Oscilloscope.h"

#include <atomic>
#include <cmath>

namespace
{
const Oscilloscope::TraceColours colours { juce::Colour (0x80808080), juce::Colour (0x80a1292a) };

std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

void feed (GrindstoneProcessor& p, double hz, int samples, int& phase)
{
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i, ++phase)
        b.setSample (0, i, 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * phase / 48000.0));
    juce::MidiBuffer midi;
    p.processHook (b, midi);
}

/** A software renderer whose every fill (strokes included) takes 50 ms. */
struct SlowRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        inFill = true;
        juce::Thread::sleep (50);
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
        inFill = false;
    }
    std::atomic<bool> inFill { false };
};
} // namespace

TEST (Oscilloscope, ScopePathTable)
{
    juce::Path p;
    const float s3[] { -1.0f, 0.0f, 1.0f };
    const float one[] { 0.5f };
    struct Case
    {
        const char* name;
        juce::Rectangle<float> r;
        const float* samples;
        int n;
        std::vector<juce::Point<float>> expected;
    };
    const Case cases[] {
        { "no audio yet: flat line across the middle", { 0, 0, 100, 40 }, nullptr, 0, { { 0, 20 }, { 100, 20 } } },
        { "one sample: the whole line at its height", { 0, 0, 4, 40 }, one, 1, { { 0, 10 }, { 1, 10 }, { 2, 10 }, { 3, 10 }, { 4, 10 } } },
        { "width 1: start and end only", { 0, 0, 1, 40 }, s3, 3, { { 0, 40 }, { 1, 0 } } },
        { "one point per column", { 10, 5, 4, 40 }, s3, 3, { { 10, 45 }, { 11, 45 }, { 12, 45 }, { 13, 25 }, { 14, 5 } } },
    };
    for (auto& c : cases)
    {
        Oscilloscope::buildScopePath (p, c.r, c.samples, c.n);
        const auto points = pointsOf (p);
        ASSERT_EQ (points.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ (points[i], c.expected[i]) << c.name << " point " << i;
    }
}

TEST (Oscilloscope, A100HzSineStartsAtMidHeightRising)
{
    GrindstoneProcessor processor;
    processor.prepareHook (48000.0, 512);
    Oscilloscope scope (processor, nullptr, { 0.1f, 0.2f, 0.3f, 0.4f }, false, colours);
    scope.setBounds (0, 0, 271, 103);

    int phase = 0;
    for (int i = 0; i < 10; ++i)
        feed (processor, 100.0, 512, phase);

    juce::Path p;
    {
        const juce::ScopedLock sl (scope.lock);
        ASSERT_EQ (scope.buffer.getNumSamples(), 959);
        Oscilloscope::buildScopePath (p, scope.getLocalBounds().toFloat(), scope.buffer.getReadPointer (0), 959);
    }
    const auto points = pointsOf (p);
    ASSERT_EQ (points.size(), 272u);
    EXPECT_NEAR (points[0].y, 51.5f, 2.0f) << "starts at the zero crossing";
    EXPECT_LT (points[20].y, points[0].y - 10.0f) << "and rises (up is smaller y)";
    // 20 ms of a 100 Hz sine is two periods: back at mid height half-way.
    EXPECT_NEAR (points[136].y, 51.5f, 3.0f);
}

TEST (Oscilloscope, ASlowStrokeDoesNotDelayTheScopeFeed)
{
    GrindstoneProcessor processor;
    processor.prepareHook (48000.0, 512);
    Oscilloscope scope (processor, nullptr, {}, false, colours);
    scope.setBounds (0, 0, 271, 103);
    int phase = 0;
    for (int i = 0; i < 4; ++i)
        feed (processor, 100.0, 512, phase);

    juce::Image image (juce::Image::ARGB, 271, 103, true);
    SlowRenderer slow (image);
    std::atomic<bool> done { false };
    juce::Thread::launch ([&]
                          {
                              juce::Graphics g (slow);
                              cmn::vg::Context vg;
                              vg.beginFrame (g, 1.0f);
                              cmn::RenderContext ctx { vg, nullptr, { 0, 0, 271, 103 } };
                              scope.render (ctx, { 0, 0, 271, 103 });
                              vg.endFrame();
                              done = true;
                          });

    // While the renderer is inside its slow fills, whole windows still reach the display.
    double worstMs = 0.0;
    int windows = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! done && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
    {
        if (! slow.inFill)
            continue;
        {
            const juce::ScopedLock sl (scope.lock);
            scope.buffer.clear();
        }
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        feed (processor, 100.0, 1919, phase);
        worstMs = juce::jmax (worstMs, juce::Time::getMillisecondCounterHiRes() - t0);
        const juce::ScopedLock sl (scope.lock);
        if (scope.buffer.getMagnitude (0, scope.buffer.getNumSamples()) > 0.5f)
            ++windows;
    }
    while (! done)
        juce::Thread::sleep (1);
    EXPECT_GT (windows, 0);
    EXPECT_LT (worstMs, 25.0) << "the feed waited for the drawing";
}

TEST (Oscilloscope, SpectrumModeGridAndRegistration)
{
    GrindstoneProcessor processor;
    {
        Oscilloscope scope (processor, nullptr, {}, true, colours);
        EXPECT_EQ (processor.getInputAnalyser()->getNumListeners(), 1);
        EXPECT_EQ (processor.getOutputAnalyser()->getNumListeners(), 1);
        const auto& major = scope.getMajorGrid();
        ASSERT_EQ (major.size(), 4u) << "20k adds nothing";
        EXPECT_LT (major[0], 0.0f) << "the 10 Hz line lies left of the display";
        EXPECT_NEAR (major[1], std::log (5.0f) / std::log (1000.0f), 1e-5f);
        EXPECT_NEAR (major[3], std::log (500.0f) / std::log (1000.0f), 1e-5f);
        EXPECT_EQ (scope.getMinorGrid().size(), 20u);
        EXPECT_NEAR (scope.getMinorGrid()[5], std::log (25.0f / 20.0f) / std::log (1000.0f), 1e-5f) << "first minor above 10 Hz";
    }
    EXPECT_EQ (processor.getInputAnalyser()->getNumListeners(), 0);
    EXPECT_EQ (processor.getOutputAnalyser()->getNumListeners(), 0);
}
