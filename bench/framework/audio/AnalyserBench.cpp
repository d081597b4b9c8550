#include <benchmark/benchmark.h>

#include "framework/audio/FftAnalyser.h"
#include "framework/audio/LevelMeasurer.h"

namespace
{
juce::AudioBuffer<float> noiseBlock (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (2);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, r.nextFloat() - 0.5f);
    return b;
}

/** The curve a display rebuilds per analysed frame: 1200-px plot, rounded corners. The budget
    is 333 us, 2 % of a 60 fps frame. Arg: the sample rate (44100 -> N 4096, 96000 -> N 12000). */
void BM_BuildSpectrumPath (benchmark::State& state)
{
    cmn::FftAnalyser<float>::Ptr a (new cmn::FftAnalyser<float>());
    a->prepare ((double) state.range (0), 512);
    auto block = noiseBlock (1, 512);
    for (int i = 0; i < 100; ++i)
        a->pushSamples (block, 1);
    juce::Thread::sleep (200);
    a->stopThread (1000);

    juce::Path path;
    for (auto _ : state)
    {
        a->buildSpectrumPath (path, { 24.0f, 0.0f, 1200.0f, 600.0f }, 4.0f, 20.0f, 20000.0f, -96.0f, 12.0f);
        benchmark::DoNotOptimize (path);
    }
    state.counters["fft_size"] = a->getFftSize();
}

/** The audio thread's share: 512 stereo samples into the ring. Budget 0.1 % of 11.6 ms = 11.6 us. */
void BM_PushSamples (benchmark::State& state)
{
    cmn::FftAnalyser<float>::Ptr a (new cmn::FftAnalyser<float>());
    a->prepare (44100.0, 512);
    a->stopThread (1000); // nothing drains the ring: it is emptied before it fills
    cmn::FftAnalyser<float>::Listener listener;
    const auto block = noiseBlock (2, 512);
    int pushed = 0;
    for (auto _ : state)
    {
        if (++pushed == a->getRingCapacity() / 512 - 1)
        {
            state.PauseTiming();
            a->addListener (&listener);
            a->removeListener (&listener); // the last listener leaving empties the ring
            pushed = 0;
            state.ResumeTiming();
        }
        a->pushSamples (block, 2);
    }
}

/** Peak measurement of 512 stereo samples for two clients. Budget as above. */
void BM_MeasureBlock (benchmark::State& state)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    m->setMode ((int) state.range (0));
    LevelMeasurer::Client a, b;
    m->addClient (&a);
    m->addClient (&b);
    const auto block = noiseBlock (2, 512);
    for (auto _ : state)
        m->measureBlock (block, 512);
    m->removeClient (&a);
    m->removeClient (&b);
}
} // namespace

BENCHMARK (BM_BuildSpectrumPath)->Arg (44100)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PushSamples);
BENCHMARK (BM_MeasureBlock)->Arg (0)->Arg (1)->Arg (2);
