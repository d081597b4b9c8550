#include <benchmark/benchmark.h>

#include "framework/meters/RenderManager.h"
#include "framework/meters/SpectrumComp.h"

namespace
{
/** Feeds a guitar-like signal (noise under a few harmonics) until the analyser has averaged
    it, then stops the worker so that the spectrum stays put. */
void fill (cmn::FftAnalyser<float>& a, int seed)
{
    juce::AudioBuffer<float> block (1, 512);
    juce::Random r (seed);
    int phase = 0;
    while (a.getFramesTaken() < 10)
    {
        for (int i = 0; i < 512; ++i, ++phase)
        {
            float x = 0.05f * (r.nextFloat() - 0.5f);
            for (int h = 1; h <= 6; ++h)
                x += 0.3f / (float) h * std::sin (juce::MathConstants<float>::twoPi * 196.0f * (float) h * (float) phase / 48000.0f);
            block.setSample (0, i, x);
        }
        a.pushSamples (block, 1);
        juce::Thread::sleep (1);
    }
    a.stopThread (1000);
}

/** One 1200 x 600 spectrum view as the product shows it (input: 2 px line over a gradient;
    output: 4 px line), drawn by the render manager's software back end. Arg 1 rebuilds the
    curves every frame, as when the analysers finished a frame since the last one; arg 0 draws
    the kept curves. Target: a quarter of a 60 fps frame, 4.2 ms. */
void BM_SpectrumCompSoftwareFrame (benchmark::State& state)
{
    cmn::FftAnalyser<float>::Ptr in (new cmn::FftAnalyser<float>()), out (new cmn::FftAnalyser<float>());
    in->prepare (48000.0, 512);
    out->prepare (48000.0, 512);
    cmn::SpectrumComp::DisplaySettings settings;
    cmn::RenderManager manager ({}, false);
    juce::Component target;
    target.setBounds (0, 0, 1200, 600);
    cmn::SpectrumComp comp ({ in.get(), out.get(), nullptr, nullptr }, &manager, settings);
    comp.setStrokeWidth (1, 4.0f);
    comp.setFillFlags (1, 0);
    comp.setBounds (0, 0, 1200, 600);
    target.addAndMakeVisible (comp);
    manager.attachTo (target);
    manager.recordLayout();
    fill (*in, 1);
    fill (*out, 2);

    juce::Image image (juce::Image::ARGB, 1200, 600, true);
    manager.renderFrame (image, 1.0f); // initialises
    const bool rebuild = state.range (0) != 0;
    for (auto _ : state)
    {
        if (rebuild)
            comp.invalidateCurves();
        manager.renderFrame (image, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (600, 300));
    }
    target.removeChildComponent (&comp);
    manager.detach();
}
} // namespace

BENCHMARK (BM_SpectrumCompSoftwareFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
