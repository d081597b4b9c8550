#include <benchmark/benchmark.h>

#include "product/GrindstoneCompactPanel.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"

// Targets: opening the editor in the compact view, with the strip's background, thumb and bypass
// images decoded from nothing and the whole editor painted once, costs at most 250 ms
// (BM_CompactEditorOpen); a full repaint of the strip with its embedded panel at most 4 ms at
// scale 1 and 12 ms at host scale 2 (BM_CompactStripRepaint/1, /2), the sum of what the status
// controls and the two panels cost on their own. The strip's own part of the opening (its
// three images decoded and resized, its controls built, painted once; no product panel) costs at
// most 80 ms (BM_CompactStripOpen).

namespace
{
void BM_CompactEditorOpen (benchmark::State& state)
{
    GrindstoneProcessor processor;
    processor.setViewMode (1);
    for (auto _ : state)
    {
        // No holder keeps the images between openings, so each one decodes them again.
        juce::ImageCache::releaseUnusedImages();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
    processor.setViewMode (0);
}

void BM_CompactStripOpen (benchmark::State& state)
{
    GrindstoneProcessor processor;
    juce::Component owner;
    juce::Image canvas (juce::Image::ARGB, 1330, 302, true);
    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        cmn::PluginControlPanelCompact strip (nullptr, processor, owner, cmn::PluginControlPanelCompact::editorScale);
        strip.createControls();
        juce::Graphics g (canvas);
        strip.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
}

void BM_CompactStripRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    GrindstoneProcessor processor;
    juce::Component owner;
    GrindstoneCompactPanel strip (nullptr, processor, owner, cmn::PluginControlPanelCompact::editorScale);
    strip.createControls();

    juce::Image canvas (juce::Image::ARGB, juce::roundToInt ((float) strip.getWidth() * scale),
                        juce::roundToInt ((float) strip.getHeight() * scale), true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    strip.paintEntireComponent (g, false); // the caches are made once per size

    for (auto _ : state)
    {
        strip.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (BM_CompactEditorOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_CompactStripOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_CompactStripRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
