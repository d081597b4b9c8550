#include <benchmark/benchmark.h>

#include "framework/resources/CommonResources.h"
#include "framework/controls/ParamRotaryKnob.h"
#include "framework/resources/PngStripDecoder.h"
#include "framework/resources/ResourceImagePrefetch.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneProcessor.h"

// Targets: a full repaint of the product panel (background and every control) costs at most
// 2 ms at 1024 x 256 and at most 6 ms at host scale 2 (BM_CtrlPanelRepaint/1, /2); building the
// panel with its strips decoded from nothing and painting it once costs at most 250 ms
// (BM_CtrlPanelOpen, the panel's part of it) and opening the whole editor, painted once, at most
// 250 ms (BM_EditorOpen).

namespace
{
void BM_CtrlPanelRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    GrindstoneProcessor processor;
    GrindstoneCtrlPanel panel (nullptr, processor, GrindstoneCtrlPanel::fullViewScale, false);
    panel.createControls();

    juce::Image canvas (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                        juce::roundToInt ((float) panel.getHeight() * scale), true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    panel.paintEntireComponent (g, false); // the background cache is made once per size

    for (auto _ : state)
    {
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
}

void BM_CtrlPanelOpen (benchmark::State& state)
{
    GrindstoneProcessor processor;
    juce::Image canvas (juce::Image::ARGB, 1024, 256, true);
    for (auto _ : state)
    {
        // No other holder keeps the strips, so each panel decodes them again.
        GrindstoneCtrlPanel panel (nullptr, processor, GrindstoneCtrlPanel::fullViewScale, false);
        panel.createControls();
        juce::Graphics g (canvas);
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
}

/** Decoding every image the panel shows, one after another on one thread: JUCE's loader
    (/0) against the strip decoder with JUCE's loader for the rest (/1). */
void BM_PanelImagesDecode (benchmark::State& state)
{
    const bool quick = state.range (0) != 0;
    juce::int64 pixels = 0;
    for (auto _ : state)
    {
        pixels = 0;
        for (const auto id : GrindstoneCtrlPanel::getImageResourceIds())
        {
            const auto* data = cmn::getCommonResourceData (id);
            const auto size = (size_t) cmn::getCommonResourceStoredSize (id);
            const auto image = quick ? cmn::ResourceImagePrefetch::decode (data, size) : juce::ImageFileFormat::loadFrom (data, size);
            pixels += (juce::int64) image.getWidth() * image.getHeight();
        }
    }
    state.counters["Mpixels"] = (double) pixels / 1.0e6;
}

/** All of the panel's images decoded in parallel on two workers and the calling thread, as
    the panel starts them. */
void BM_PanelImagesDecodeParallel (benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        cmn::ResourceImagePrefetch prefetch (GrindstoneCtrlPanel::getImageResourceIds());
        prefetch.waitUntilDone();
        bytes = prefetch.getDecodedBytes();
    }
    state.counters["decodedMB"] = (double) bytes / 1.0e6;
}

/** The whole editor as the host opens it, strips decoded from nothing each time. */
void BM_EditorOpen (benchmark::State& state)
{
    GrindstoneProcessor processor;
    processor.setViewMode (0);
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (BM_CtrlPanelRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelImagesDecode)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PanelImagesDecodeParallel)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_CtrlPanelOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
