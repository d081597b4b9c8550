#include <benchmark/benchmark.h>

#include "framework/audio/FftAnalyser.h"
#include "framework/meters/vg/Context.h"

namespace
{
/** Two spectrum curves on a 1200 x 600 plot drawn through the drawing layer's image back end,
    as the spectrum view draws them: a gradient-filled curve with a 2 px line, and a 4 px line.
    Target: a quarter of a 60 fps frame, 4.2 ms. */
void BM_SoftwareSpectrumFrame (benchmark::State& state)
{
    cmn::FftAnalyser<float>::Ptr a (new cmn::FftAnalyser<float>());
    a->prepare (48000.0, 512);
    juce::AudioBuffer<float> block (1, 512);
    juce::Random r (5);
    for (int i = 0; i < 512; ++i)
        block.setSample (0, i, r.nextFloat() - 0.5f);
    for (int i = 0; i < 60; ++i)
        a->pushSamples (block, 1);
    juce::Thread::sleep (200);
    a->stopThread (1000);

    const juce::Rectangle<float> plot (0.0f, 0.0f, 1200.0f, 600.0f);
    juce::Path curve;
    a->buildSpectrumPath (curve, plot, 4.0f, 20.0f, 20000.0f, -96.0f, 12.0f);
    juce::Path filled (curve);
    filled.lineTo (plot.getRight(), plot.getBottom());
    filled.closeSubPath();

    juce::Image image (juce::Image::ARGB, 1200, 600, true);
    cmn::vg::Context vg;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        vg.beginFrame (g, 1.0f);
        vg.beginPath();
        vg.rect (plot);
        vg.fillColour (juce::Colour (0xff0e1621));
        vg.fill();
        vg.beginPath();
        vg.addPath (filled);
        vg.fillLinearGradient ({ 600.0f, 0.0f }, juce::Colour (0x8040a0ff), { 600.0f, 600.0f }, juce::Colour (0x0040a0ff));
        vg.fill();
        vg.beginPath();
        vg.addPath (curve);
        vg.strokeColour (juce::Colour (0xff40a0ff));
        vg.strokeWidth (2.0f);
        vg.stroke();
        vg.strokeColour (juce::Colour (0xffffa040));
        vg.strokeWidth (4.0f);
        vg.stroke();
        vg.endFrame();
        benchmark::DoNotOptimize (image.getPixelAt (600, 300));
    }
}
} // namespace

BENCHMARK (BM_SoftwareSpectrumFrame)->Unit (benchmark::kMillisecond);

namespace
{
/** What the message thread does for a frame of the software render manager: the renderer's
    finished image (the full view's spectrum, 1144 x 510 logical pixels, at the window's scale)
    drawn under the component's own painting into the window's image, as the frame layer paints
    it. This is the longest the message thread is held by a frame. Args: the scale (1 or 2), and
    whether the frame is an RGB image (1) rather than the ARGB one the frames are today (0): an
    opaque renderer's RGB frame would only be copied, not blended. Target: 2 ms. */
void BM_FrameLayerCopy (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const int w = 1144, h = 510;
    juce::Image frame (state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);
    {
        juce::Graphics g (frame);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e1621), 0.0f, 0.0f, juce::Colour (0xff40a0ff), 0.0f, (float) frame.getHeight(), false));
        g.fillAll();
    }
    juce::Image window (juce::Image::RGB, frame.getWidth(), frame.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
        benchmark::DoNotOptimize (window.getPixelAt (w / 2, h / 2));
    }
}
} // namespace

BENCHMARK (BM_FrameLayerCopy)->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 1, 1 })->Args ({ 2, 1 })->Unit (benchmark::kMillisecond);
