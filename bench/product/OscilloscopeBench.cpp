#include <benchmark/benchmark.h>

#include "framework/meters/vg/Context.h"
#include "product/Oscilloscope.h"

#include <cmath>

namespace
{
/** The full view's scope, 271 x 103 at a pixel ratio of 2, drawn through the drawing layer's
    image back end as the render manager draws it. Arg 0: the window did not change since the
    last frame (a frame drawn for another renderer's sake, or silence); arg 1: a new window
    every frame. Target: a twentieth of a 60 fps frame, 0.8 ms. */
void BM_OscilloscopeFrame (benchmark::State& state)
{
    GrindstoneProcessor processor;
    processor.prepareHook (48000.0, 512);
    Oscilloscope scope (processor, nullptr, {}, false, { juce::Colour (0x80808080), juce::Colour (0xffa1292a) });
    scope.setBounds (0, 0, 271, 103);

    juce::AudioBuffer<float> block (1, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    const auto feed = [&]
    {
        for (int i = 0; i < 512; ++i, ++phase)
            block.setSample (0, i, 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * 196.0 * phase / 48000.0)
                                       + 0.1f * (float) std::sin (0.37 * phase));
        processor.processHook (block, midi);
    };
    for (int i = 0; i < 8; ++i)
        feed();

    const float scale = 2.0f;
    juce::Image image (juce::Image::ARGB, 542, 206, true);
    cmn::vg::Context vg;
    const bool newWindows = state.range (0) != 0;
    for (auto _ : state)
    {
        if (newWindows)
            for (int i = 0; i < 2; ++i)
                feed();
        juce::Graphics g (image);
        vg.beginFrame (g, scale);
        vg.transform (juce::AffineTransform::scale (scale));
        cmn::RenderContext ctx { vg, nullptr, scope.getLocalBounds() };
        scope.render (ctx, scope.getLocalBounds());
        vg.endFrame();
        benchmark::DoNotOptimize (image.getPixelAt (271, 103));
    }
}
} // namespace

BENCHMARK (BM_OscilloscopeFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
