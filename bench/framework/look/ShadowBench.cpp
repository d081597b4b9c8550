#include <benchmark/benchmark.h>

#include "framework/core/Fnv1a.h"
#include "framework/look/StackBlur.h"
#include "framework/look/StackShadow.h"

// Target: drawing an unchanged shadow from the cache costs under a tenth of rendering it
// (BM_ShadowDrawCachedUnderOpaqueFill against BM_ShadowRender). That is the popup menu's shadow as
// the look draws it, under the menu's opaque body; BM_ShadowDrawCached draws the whole shadow, as
// for a body that is not opaque.

namespace
{
constexpr int width = 300;
constexpr int height = 400;
constexpr int radius = 11;

juce::Path menuShape (float shrink = 0.0f)
{
    juce::Path p;
    p.addRoundedRectangle (10.0f, 10.0f, (float) width - 20.0f - shrink, (float) height - 20.0f, 5.0f);
    return p;
}

void BM_StackBlur (benchmark::State& state)
{
    juce::Image source (juce::Image::SingleChannel, width, height, true);
    {
        juce::Graphics g (source);
        g.setColour (juce::Colours::white);
        g.fillPath (menuShape());
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto image = source.createCopy();
        state.ResumeTiming();
        cmn::stackBlur (image, radius);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

/** A render per draw: the stack's path alternates between two shapes. */
void BM_ShadowRender (benchmark::State& state)
{
    juce::Image canvas (juce::Image::ARGB, width + 40, height + 40, true);
    juce::Graphics g (canvas);
    const auto shapes = std::array<juce::Path, 2> { menuShape(), menuShape (1.0f) };
    cmn::ShadowStack stack;
    stack.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
    stack.setRadius (radius);
    size_t i = 0;
    for (auto _ : state)
        stack.render (g, shapes[i++ % 2]);
    state.counters["renders"] = (double) stack.getRenderCount() / (double) state.iterations();
}

void drawCached (benchmark::State& state, int id, bool underOpaqueFill)
{
    juce::Image canvas (juce::Image::ARGB, width + 40, height + 40, true);
    juce::Graphics g (canvas);
    const auto shape = menuShape();
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) 153);
    cmn::StackShadow::drawShadow (id, g, shape, colour, radius, { 0, 1 }, underOpaqueFill);
    for (auto _ : state)
        cmn::StackShadow::drawShadow (id, g, shape, colour, radius, { 0, 1 }, underOpaqueFill);
}

void BM_ShadowDrawCached (benchmark::State& state)
{
    drawCached (state, cmn::fnv1aId ("bench_popup_menu_background"), false);
}

void BM_ShadowDrawCachedUnderOpaqueFill (benchmark::State& state)
{
    drawCached (state, cmn::fnv1aId ("bench_opaque_popup_menu_background"), true);
}
} // namespace

BENCHMARK (BM_StackBlur)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ShadowRender)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ShadowDrawCached)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ShadowDrawCachedUnderOpaqueFill)->Unit (benchmark::kMicrosecond);
