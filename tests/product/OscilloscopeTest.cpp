/*
 * Tests the Oscilloscope component. In scope mode it holds a window of recent audio in buffer,
 * guarded by lock, which the processor fills as processHook runs. The tests take that lock
 * whenever they read the buffer. buildScopePath turns samples into one path vertex per pixel
 * column. The tests check that mapping directly, that a 100 Hz window starts at a rising zero
 * crossing, and that filling the buffer is not held up by a slow draw on another thread. In
 * spectrum mode the scope registers with the processor's input and output analysers for its
 * lifetime and lays grid lines on a log axis. Trace and spectrum images kept between frames must
 * follow new audio, which is judged against a directly stroked frame or against an earlier frame.
 */
#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "framework/meters/vg/Context.h"
#include "product/Oscilloscope.h"

#include <atomic>
#include <cmath>

namespace
{
// Trace colours shared by every scope here. straightFrame strokes with the output colour.
const Oscilloscope::TraceColours colours { juce::Colour (0x80808080), juce::Colour (0x80a1292a) };

std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    // Only the endpoints of moveTo and lineTo elements are collected. Curves and close markers are
    // skipped.
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// phase is passed by reference, so successive calls continue one unbroken sine. The 48000 in the
// formula matches the rate given to prepareHook.
void feed (GrindstoneProcessor& p, double hz, int samples, int& phase)
{
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i, ++phase)
        b.setSample (0, i, 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * phase / 48000.0));
    juce::MidiBuffer midi;
    // This feeds mono audio through processHook, which fills the scope.
    p.processHook (b, midi);
}

/** A software renderer whose every fill (strokes included) takes 50 ms. */
struct SlowRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // inFill is atomic because another thread polls it to learn when a slow fill is in progress.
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
    // In the last case, x runs from 10 to 14 (width + 1 points) and y maps -1 to the bottom (45),
    // 0 to the middle (25) and 1 to the top (5). Columns 10 to 12 take the first sample, 13 the
    // second and 14 the third. In the single-sample case, 0.5 at height 40 lands at 20 - 0.5 × 20
    // = 10.
    const Case cases[] {
        { "no audio yet: flat line across the middle", { 0, 0, 100, 40 }, nullptr, 0, { { 0, 20 }, { 100, 20 } } },
        { "one sample: the whole line at its height", { 0, 0, 4, 40 }, one, 1, { { 0, 10 }, { 1, 10 }, { 2, 10 }, { 3, 10 }, { 4, 10 } } },
        { "width 1: start and end only", { 0, 0, 1, 40 }, s3, 3, { { 0, 40 }, { 1, 0 } } },
        { "one point per column", { 10, 5, 4, 40 }, s3, 3, { { 10, 45 }, { 11, 45 }, { 12, 45 }, { 13, 25 }, { 14, 5 } } },
    };
    for (auto& c : cases)
    {
        // One path is reused across all cases, so the exact point counts also show that each build
        // replaces the previous contents.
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
    // Ten blocks are 5120 samples, which is 10⅔ periods of 100 Hz. A window that simply ended at
    // the newest sample would therefore not start at a rising zero crossing.
    for (int i = 0; i < 10; ++i)
        feed (processor, 100.0, 512, phase);

    juce::Path p;
    {
        const juce::ScopedLock sl (scope.lock);
        // 959 samples at 48 kHz is just under 20 ms.
        ASSERT_EQ (scope.buffer.getNumSamples(), 959);
        Oscilloscope::buildScopePath (p, scope.getLocalBounds().toFloat(), scope.buffer.getReadPointer (0), 959);
    }
    const auto points = pointsOf (p);
    // There is one point per column plus the right edge: 271 + 1 = 272.
    ASSERT_EQ (points.size(), 272u);
    // The midline is 103 / 2 = 51.5.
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
    // These blocks give the scope a window to draw before the slow render starts.
    for (int i = 0; i < 4; ++i)
        feed (processor, 100.0, 512, phase);

    juce::Image image (juce::Image::ARGB, 271, 103, true);
    SlowRenderer slow (image);
    std::atomic<bool> done { false };
    // The render runs on its own thread while this thread keeps feeding. The lambda captures scope
    // and slow by reference, hence the wait for done below.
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
        // The loop busy-waits until the render thread is inside one of its 50 ms fills.
        if (! slow.inFill)
            continue;
        {
            const juce::ScopedLock sl (scope.lock);
            // Clearing under the lock means that any window found afterwards must have come from
            // the feed below.
            scope.buffer.clear();
        }
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        // 1919 samples is more than twice the 959-sample window.
        feed (processor, 100.0, 1919, phase);
        // Only the time of the feed call is measured, not the lock and check that follow.
        worstMs = juce::jmax (worstMs, juce::Time::getMillisecondCounterHiRes() - t0);
        const juce::ScopedLock sl (scope.lock);
        // A magnitude above 0.5, from a 0.8 sine, means a window of new audio was delivered during
        // the draw.
        if (scope.buffer.getMagnitude (0, scope.buffer.getNumSamples()) > 0.5f)
            ++windows;
    }
    // Waiting here keeps scope and slow alive until the render thread has finished with them.
    while (! done)
        juce::Thread::sleep (1);
    EXPECT_GT (windows, 0);
    // 25 ms is half of a single 50 ms fill, so the feed cannot have waited out a fill in progress.
    EXPECT_LT (worstMs, 25.0) << "the feed waited for the drawing";
}

TEST (Oscilloscope, SpectrumModeGridAndRegistration)
{
    GrindstoneProcessor processor;
    {
        // In spectrum mode the scope adds one listener to each analyser. Leaving this block
        // destroys the scope, and the checks after it show the listeners are removed.
        Oscilloscope scope (processor, nullptr, {}, true, colours);
        EXPECT_EQ (processor.getInputAnalyser()->getNumListeners(), 1);
        EXPECT_EQ (processor.getOutputAnalyser()->getNumListeners(), 1);
        const auto& major = scope.getMajorGrid();
        ASSERT_EQ (major.size(), 4u) << "20k adds nothing";
        EXPECT_LT (major[0], 0.0f) << "the 10 Hz line lies left of the display";
        // Grid positions are log(f / 20) / log(1000), so 0 is 20 Hz and 1 is 20 kHz. major[1] is
        // 100 Hz and major[3] is 10 kHz.
        EXPECT_NEAR (major[1], std::log (5.0f) / std::log (1000.0f), 1e-5f);
        EXPECT_NEAR (major[3], std::log (500.0f) / std::log (1000.0f), 1e-5f);
        EXPECT_EQ (scope.getMinorGrid().size(), 20u);
        // Index 5 is 25 Hz, at log(1.25) / log(1000) ≈ 0.032.
        EXPECT_NEAR (scope.getMinorGrid()[5], std::log (25.0f / 20.0f) / std::log (1000.0f), 1e-5f) << "first minor above 10 Hz";
    }
    EXPECT_EQ (processor.getInputAnalyser()->getNumListeners(), 0);
    EXPECT_EQ (processor.getOutputAnalyser()->getNumListeners(), 0);
}

namespace
{
/** One frame of the scope as the render manager draws it, at a pixel ratio, into `image`. */
void renderFrame (Oscilloscope& scope, juce::Image& image, float scale)
{
    juce::Graphics g (image);
    cmn::vg::Context vg;
    // The pixel ratio goes to beginFrame and the same factor to the transform, so the scope draws
    // in its own logical coordinates at any scale.
    vg.beginFrame (g, scale);
    vg.transform (juce::AffineTransform::scale (scale));
    cmn::RenderContext ctx { vg, nullptr, scope.getLocalBounds() };
    scope.render (ctx, scope.getLocalBounds());
    vg.endFrame();
}

/** The same frame with the trace stroked straight into it, three glow passes. */
juce::Image straightFrame (Oscilloscope& scope, float scale)
{
    // The image matches the scaled size of the scope. Its background fill and strokes below are
    // also drawn under the scale transform.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (scope.getWidth() * scale), juce::roundToInt (scope.getHeight() * scale), true);
    juce::Path trace;
    {
        const juce::ScopedLock sl (scope.lock);
        Oscilloscope::buildScopePath (trace, scope.getLocalBounds().toFloat(), scope.buffer.getReadPointer (0),
                                      scope.buffer.getNumSamples());
    }
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (Oscilloscope::backgroundColour));
    // There are three passes, wide and faint to narrow and solid. An alpha of -1 keeps the output
    // colour's own alpha.
    const std::pair<int, float> glow[] { { 38, 5.0f }, { 102, 3.0f }, { -1, 1.0f } };
    for (auto [alpha, width] : glow)
    {
        g.setColour (alpha < 0 ? colours.output : colours.output.withAlpha ((juce::uint8) alpha));
        g.strokePath (trace, juce::PathStrokeType (width));
    }
    return image;
}

/** Over the whole pixels both images cover (a fractional edge is half background in one). */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    // An empty area means comparing the whole overlap of the two images.
    if (area.isEmpty())
        area = a.getBounds().getIntersection (b.getBounds());
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // Only the red, green and blue channels are compared. Alpha is ignored.
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}
} // namespace

// The trace is kept as an image between windows: each frame must show the latest window, as
// stroking it straight would, at every pixel ratio and after a resize.
TEST (Oscilloscope, KeptTraceShowsTheLatestWindowAsStrokingItStraightWould)
{
    GrindstoneProcessor processor;
    processor.prepareHook (48000.0, 512);
    Oscilloscope scope (processor, nullptr, {}, false, colours);
    int phase = 0;
    // The second size is applied after frames have already been kept at the first, so the resize
    // path is exercised too.
    for (auto size : { juce::Point<int> (271, 103), juce::Point<int> (200, 80) })
    {
        scope.setBounds (0, 0, size.x, size.y);
        for (float scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (size.x) + " px at " + juce::String (scale));
            juce::Image previous;
            // The repeated 100 Hz window checks a steady trace. The 330 Hz window changes its
            // shape so it can be compared with the previous frame.
            for (double hz : { 100.0, 100.0, 330.0 })
            {
                for (int i = 0; i < 4; ++i)
                    feed (processor, hz, 512, phase);
                // Each window gets a new target image, so whatever the first frame leaves comes
                // only from the scope.
                juce::Image kept (juce::Image::ARGB, juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale), true);
                renderFrame (scope, kept, scale);
                renderFrame (scope, kept, scale); // the second frame copies the kept trace
                // Only whole pixels are compared. For example, 271 × 1.5 = 406.5 gives 406
                // columns, leaving out the partly covered edge.
                const juce::Rectangle<int> whole (0, 0, (int) std::floor (size.x * scale), (int) std::floor (size.y * scale));
                EXPECT_LE (largestDifference (kept, straightFrame (scope, scale), whole), 3) << hz << " Hz";
                // After switching to 330 Hz, the frame must differ from the last 100 Hz frame by
                // more than 50 in some channel.
                if (previous.isValid() && hz == 330.0)
                    EXPECT_GT (largestDifference (kept, previous), 50) << "a new window shows";
                previous = kept;
            }
        }
    }
}

TEST (Oscilloscope, KeptSpectraFollowNewAnalyserFrames)
{
    GrindstoneProcessor processor;
    // This uses the full prepareToPlay, so audio goes through processBlock and feeds the
    // analysers.
    processor.prepareToPlay (48000.0, 512);
    Oscilloscope scope (processor, nullptr, {}, true, colours);
    scope.setBounds (0, 0, 240, 90);
    juce::Image first (juce::Image::ARGB, 240, 90, true);
    // The first frame is drawn before any audio, so it serves as the baseline.
    renderFrame (scope, first, 1.0f);

    // A loud tone through the processor: the analysers finish frames and the curves rise.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    // The loop runs until the output analyser has taken 8 more frames than it had, or until 400
    // blocks have been fed.
    const int wanted = processor.getOutputAnalyser()->getFramesTaken() + 8;
    for (int b = 0; b < 400 && processor.getOutputAnalyser()->getFramesTaken() < wanted; ++b)
    {
        for (int i = 0; i < 512; ++i, ++phase)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * phase / 48000.0));
        processor.processBlock (block, midi);
        // The short sleeps here and the 50 ms wait afterwards give any work done outside
        // processBlock time to finish before the second frame is drawn.
        juce::Thread::sleep (3);
    }
    juce::Thread::sleep (50);
    juce::Image second (juce::Image::ARGB, 240, 90, true);
    renderFrame (scope, second, 1.0f);
    EXPECT_GT (largestDifference (first, second), 50) << "the new spectra show";
    // Resources are released before the processor goes out of scope.
    processor.releaseResources();
}
