#include <benchmark/benchmark.h>

#include "framework/look/KvLook.h"
#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"

// Targets: opening the product editor and painting it once at most 50 ms, as a host opens it:
// the plug-in decoded the panel's images ahead when it was created (BM_EditorOpenAndFirstPaint
// DecodedAhead); with every image decoded from nothing at the opening, at most 250 ms
// (BM_EditorOpenAndFirstPaint, and BM_EditorOpenRightAfterCreation, where the decode started
// with the processor has not finished yet). The two benches with a decode ahead leave the
// editor's closing out; BM_EditorOpenAndFirstPaint counts it, as it always did. A full repaint
// at 1920 x 1080 at most 4 ms (BM_EditorFullRepaint1080p).
// Run on a display (xvfb-run -a): without one, every X call JUCE makes tries to connect first,
// which no host ever pays for.

namespace
{
void useFullView()
{
    auto settings = cmn::SettingsFile::getInstance();
    settings->setValue ("view_mode", 0);
    settings->setValue ("view_scale", 1.0);
}

/** Opens the processor's editor and paints it once; the editor is returned, so that the caller
    chooses when its closing counts. */
std::unique_ptr<juce::AudioProcessorEditor> openAndPaint (GrindstoneProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, false);
    benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    return editor;
}

void BM_EditorOpenAndFirstPaint (benchmark::State& state)
{
    useFullView();
    GrindstoneProcessor processor;
    for (auto _ : state)
    {
        openAndPaint (processor);
    }
}

/** The processor decoded the panel's images when it was created, as in a host, and the user
    opens the editor later. */
void BM_EditorOpenAndFirstPaintDecodedAhead (benchmark::State& state)
{
    useFullView();
    GrindstoneProcessor processor;
    processor.startImageDecodeAhead();
    processor.waitForImageDecodeAhead();
    for (auto _ : state)
    {
        auto editor = openAndPaint (processor);
        state.PauseTiming(); // closing is not part of the opening
        editor.reset();
        state.ResumeTiming();
    }
}

/** A host that opens the editor at once after creating the plug-in: the decode started with
    the processor is still running. Processor creation is included. */
void BM_EditorOpenRightAfterCreation (benchmark::State& state)
{
    useFullView();
    for (auto _ : state)
    {
        auto processor = std::make_unique<GrindstoneProcessor>();
        processor->startImageDecodeAhead();
        auto editor = openAndPaint (*processor);
        state.PauseTiming();
        editor.reset();
        processor.reset();
        state.ResumeTiming();
    }
}

/** The same while another editor of the process keeps the shared look and fonts loaded. */
void BM_EditorOpenAndFirstPaintWarm (benchmark::State& state)
{
    useFullView();
    GrindstoneProcessor processor;
    auto look = cmn::KvLook::getInstance();
    for (auto _ : state)
    {
        openAndPaint (processor);
    }
}

void BM_EditorFullRepaint1080p (benchmark::State& state)
{
    useFullView();
    GrindstoneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (1920, 1080);
    juce::Image image (juce::Image::ARGB, 1920, 1080, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
}
} // namespace

BENCHMARK (BM_EditorOpenAndFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOpenAndFirstPaintDecodedAhead)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOpenRightAfterCreation)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_EditorOpenAndFirstPaintWarm)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFullRepaint1080p)->Unit (benchmark::kMillisecond);
