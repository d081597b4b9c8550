#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/MuffClipper.h"
#include "pedalboard/blocks/ZenDrive.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Each circuit block alone at its default settings (the overdrive, the tone stack and the
// two fuzz blocks): 48 kHz host rate, 512-sample host blocks, at 1x, 2x, 4x and 8x
// oversampling (the block runs at the raised rate on raised block sizes), mono and
// stereo. The overdrive and the tone stack render stereo on the channel pool, so times
// are wall-clock. "rt" is seconds of audio per second.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

template <typename Block>
void circuitBlock (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int channels = (int) state.range (1);
    const int n = hostBlock * factor;

    juce::ScopedNoDenormals noDenormals;
    Block block (nullptr);
    block.prepareNode (hostRate * factor, n);

    juce::AudioBuffer<float> input (channels, n);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            input.setSample (ch, i, 0.3f * std::sin (0.02f * (float) i / (float) factor) + 0.01f * (random.nextFloat() - 0.5f));
    juce::AudioBuffer<float> buffer (channels, n);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        block.processNode (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rt"] = benchmark::Counter ((double) hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_TEMPLATE (circuitBlock, gsc::ZenDrive)->ArgNames ({ "os", "ch" })->ArgsProduct ({ { 1, 2, 4, 8 }, { 1, 2 } })->UseRealTime();
BENCHMARK_TEMPLATE (circuitBlock, gsc::BaxandallEQ)->ArgNames ({ "os", "ch" })->ArgsProduct ({ { 1, 2, 4, 8 }, { 1, 2 } })->UseRealTime();
BENCHMARK_TEMPLATE (circuitBlock, gsc::BigMuffDrive)->ArgNames ({ "os", "ch" })->ArgsProduct ({ { 1, 2, 4, 8 }, { 1, 2 } })->UseRealTime();
BENCHMARK_TEMPLATE (circuitBlock, gsc::MuffClipper)->ArgNames ({ "os", "ch" })->ArgsProduct ({ { 1, 2, 4, 8 }, { 1, 2 } })->UseRealTime();
