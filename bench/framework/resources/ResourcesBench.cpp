#include <benchmark/benchmark.h>
#include "framework/resources/BinResManager.h"
#include "framework/resources/ImageResizer.h"
#include "framework/look/CachedFontStringWidth.h"
#include "framework/resources/Fonts.h"

// Target: each resize of the 2048 x 512 panel background to the display size under 20 ms on
// one core, since the editor does it on the message thread whenever the scale changes.
namespace
{
constexpr int panelBackgroundId = 31;

void BM_ResizeBackground (benchmark::State& state)
{
    const auto source = cmn::loadResourceImage (panelBackgroundId);
    if (! source.isValid())
    {
        state.SkipWithError ("no panel background");
        return;
    }
    const auto w = (int) state.range (0), h = (int) state.range (1);
    for (auto _ : state)
    {
        auto resized = cmn::resizeImageHighQuality (source, w, h);
        benchmark::DoNotOptimize (resized);
    }
}
BENCHMARK (BM_ResizeBackground)->Args ({ 1024, 256 })->Args ({ 983, 246 })->Unit (benchmark::kMillisecond);

const juce::String valueText ("-12.75 dB");

// The draggable number's case: one value text measured on every paint.
void BM_StringWidthCached (benchmark::State& state)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    const auto font = fonts->getTabularFont().withHeight (15.0f);
    auto& cache = *cmn::CachedFontStringWidth::getInstance();
    cache.getStringWidth (font, valueText);
    for (auto _ : state)
        benchmark::DoNotOptimize (cache.getStringWidth (font, valueText));
}
BENCHMARK (BM_StringWidthCached);

void BM_StringWidthMeasured (benchmark::State& state)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    const auto font = fonts->getTabularFont().withHeight (15.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (font.getStringWidthFloat (valueText));
}
BENCHMARK (BM_StringWidthMeasured);
} // namespace
