#include <benchmark/benchmark.h>
#include "framework/ImageResizer.h"
#include "framework/CachedFontStringWidth.h"

// Target: each resize of the 2048 x 512 panel background to the display size under 20 ms on
// one core, since the editor does it on the message thread whenever the scale changes.
namespace
{
juce::Image panelBackground()
{
    // A busy RGB image of the background's size and format.
    juce::Image busy (juce::Image::RGB, 2048, 512, true);
    juce::Graphics g (busy);
    juce::Random random (7);
    for (int i = 0; i < 400; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
        g.fillEllipse (random.nextFloat() * 2048.0f, random.nextFloat() * 512.0f, 40.0f, 40.0f);
    }
    return busy;
}

void BM_ResizeBackground (benchmark::State& state)
{
    const auto source = panelBackground();
    const auto w = (int) state.range (0), h = (int) state.range (1);
    for (auto _ : state)
    {
        auto resized = cmn::resizeImageHighQuality (source, w, h);
        benchmark::DoNotOptimize (resized);
    }
}
BENCHMARK (BM_ResizeBackground)->Args ({ 1024, 256 })->Args ({ 983, 246 })->Unit (benchmark::kMillisecond);

const juce::String valueText ("-12.75 dB");

void BM_StringWidthCached (benchmark::State& state)
{
    const juce::Font font (15.0f);
    auto& cache = *cmn::CachedFontStringWidth::getInstance();
    cache.getStringWidth (font, valueText);
    for (auto _ : state)
        benchmark::DoNotOptimize (cache.getStringWidth (font, valueText));
}
BENCHMARK (BM_StringWidthCached);

void BM_StringWidthMeasured (benchmark::State& state)
{
    const juce::Font font (15.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (font.getStringWidthFloat (valueText));
}
BENCHMARK (BM_StringWidthMeasured);
} // namespace
