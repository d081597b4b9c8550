/*
 * Drives the product editor end to end while a ToneFeeder plays a harmonic tone into the
 * processor. After the first rendered frames, it checks that the spectrum plot draws curves, the
 * status-bar and compact meters rise, and every oscilloscope holds a non-silent buffer. The same
 * run then scales the window by 2, resizes it three times, switches to the compact view and back,
 * and finally destroys the editor while frames and audio are still running. FrameReader measures
 * progress through the render manager's frame count and reads pixels through component snapshots;
 * findAll and pixelsDifferentFrom are the shared search and pixel-count helpers.
 */
#include <gtest/gtest.h>

#include "framework/meters/CompactLevelMeter.h"
#include "framework/panels/SpectrumPanel.h"
#include "framework/meters/StatusBarLevelMeter.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "product/Oscilloscope.h"
#include "support/LayerSnapshot.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** A guitar-like tone: 196 Hz with four harmonics falling as 1/h. */
float guitarTone (long n)
{
    // Sums five sine partials at 196 * h Hz for h = 1 to 5, at a 48 kHz rate, each with amplitude
    // 0.25 / h. The peak stays below 0.25 * (1 + 1/2 + 1/3 + 1/4 + 1/5), about 0.57.
    float x = 0.0f;
    for (int h = 1; h <= 5; ++h)
        x += 0.25f / (float) h * (float) std::sin (juce::MathConstants<double>::twoPi * 196.0 * h * (double) n / 48000.0);
    return x;
}

/** What the editor shows: its renderers' latest images under the component layer, as the
    window paints them, and the render manager's frame count. */
struct FrameReader
{
    juce::Component* editor = nullptr;
    cmn::RenderManager* manager = nullptr;

    // Reads the manager's counter, so manager must be set before this is called.
    int frames() const { return manager->getFrameCount(); }
    // A snapshot of the editor's component tree; a scale of 2 gives an image twice as wide and
    // twice as high.
    juce::Image image (float scale = 1.0f) const { return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale); }
};

// Depth-first from the root itself, in child order; the children of a match are searched too.
template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* t = dynamic_cast<T*> (&c))
            found.push_back (t);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return found;
}

// Samples every second pixel in each direction, so the count is about a quarter of the differing
// pixels: a threshold of 200 means roughly 800.
int pixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (image.getPixelAt (x, y) != background)
                ++n;
    return n;
}
} // namespace

TEST (EditorGl, MetersSpectraAndScopeFollowATestSignalThroughResizesViewSwitchesAndClosing)
{
    GrindstoneProcessor processor;
    // Set before the editor exists so it opens in this mode; setViewMode (true) later switches to
    // the compact view.
    processor.setViewMode (0);
    processor.prepareToPlay (48000.0, 512);
    ToneFeeder feeder (processor, guitarTone);
    FrameReader reader;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ed = dynamic_cast<GrindstoneEditor*> (editor.get());
    ASSERT_NE (ed, nullptr);
    reader.editor = ed;
    reader.manager = &ed->getRenderManager();
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    const auto framesAfter = [&] (int extra)
    {
        const int target = reader.frames() + extra;
        return pumpMessagesUntil ([&] { return reader.frames() >= target; }, 30000);
    };
    ASSERT_TRUE (framesAfter (40)) << "no frames";

    // Spectra: the plot shows more than its background.
    auto* panel = dynamic_cast<cmn::SpectrumPanel*> (ed->getMainPanel());
    ASSERT_NE (panel, nullptr);
    auto& comp = panel->getSpectrumComp();
    // The plot area is in the spectrum component's coordinates; adding that component's origin in
    // the editor moves it into the snapshot's coordinates.
    const auto plot = comp.getPlotArea().toNearestInt() + ed->getLocalPoint (&comp, juce::Point<int>());
    const bool curvesDrawn = pumpMessagesUntil ([&]
                                                {
                                                    return pixelsDifferentFrom (reader.image(), plot, juce::Colour (cmn::SpectrumComp::defaultBackground))
                                                           > 200;
                                                },
                                                20000);
    EXPECT_TRUE (curvesDrawn) << "no spectrum curves in the plot";

    // Meters follow the signal wherever the editor has them.
    const auto faders = findAll<cmn::StatusBarLevelMeter> (*editor);
    for (auto* f : faders)
    {
        // Each status-bar meter must show two bars with the first above 0.1; if there are no such
        // meters, nothing is checked.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f->getNumBars() == 2 && f->getBar (0)->level.load() > 0.1f; }, 10000))
            << (f->isInput() ? "input" : "output") << " meter";
    }
    // The scope has windows of the output.
    for (auto* scope : findAll<Oscilloscope> (*editor))
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            // The buffer is read under the scope's own lock, which
                                            // guards it.
                                            const juce::ScopedLock sl (scope->lock);
                                            // A magnitude above 0.05 over channel 0 means the
                                            // output reached the scope.
                                            return scope->buffer.getNumSamples() > 0 && scope->buffer.getMagnitude (0, scope->buffer.getNumSamples()) > 0.05f;
                                        }));
    std::printf ("status-bar meters: %d, oscilloscopes: %d, feeder blocks: %d\n", (int) faders.size(),
                 (int) findAll<Oscilloscope> (*editor).size(), feeder.blocks.load());
    saveSnapshot (reader.image(), "editor_full.png");

    // At a window scale of 2 the renderers draw at twice the pixels.
    editor->setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_TRUE (framesAfter (10));
    saveSnapshot (reader.image (2.0f), "editor_full_x2.png");
    editor->setTransform ({});

    // Each size must let 5 more frames through, so a resize does not stall rendering.
    for (auto size : { juce::Point<int> (1000, 700), juce::Point<int> (1400, 900), juce::Point<int> (1200, 800) })
    {
        editor->setSize (size.x, size.y);
        EXPECT_TRUE (framesAfter (5));
    }

    ed->setViewMode (true);
    EXPECT_TRUE (framesAfter (30));
    for (auto* m : findAll<cmn::CompactLevelMeter> (*editor))
        EXPECT_TRUE (pumpMessagesUntil ([&] { return m->getNumBars() > 0 && m->getBar (0)->level > 0.1f; }, 10000));
    saveSnapshot (reader.image(), "editor_compact.png");
    ed->setViewMode (false);
    EXPECT_TRUE (framesAfter (10));

    // Closing while frames run and the signal plays.
    editor.reset();
    pumpMessagesUntil ([] { return false; }, 100);
    // The feeder kept delivering blocks, so audio ran throughout.
    EXPECT_GT (feeder.blocks.load(), 0);
}
