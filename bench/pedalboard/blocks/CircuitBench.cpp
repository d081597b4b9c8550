#include "BenchSignals.h"

#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/MuffClipper.h"
#include "pedalboard/blocks/ZenDrive.h"

#include <benchmark/benchmark.h>

// Each circuit block alone at its default settings (the overdrive, the tone stack and the
// two fuzz blocks): 48 kHz host rate, 512-sample host blocks, at 1x and 4x oversampling
// (the block runs at the raised rate on raised block sizes), mono and stereo, on the
// plucked string and the steady sine. Process CPU time, so the channel pool's workers
// count; "rt" is seconds of audio per CPU second.
// Targets on one core, mono at 1x: the Muff drive and the Muff clipper at least 210, the
// ZenDrive at least 450.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

template <typename Block>
void circuitBlock (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int channels = (int) state.range (1);
    const auto kind = (bench_signals::Kind) state.range (2);
    const int n = hostBlock * factor;

    juce::ScopedNoDenormals noDenormals;
    Block block (nullptr);
    block.prepareNode (hostRate * factor, n);

    const auto source = bench_signals::make (kind, hostRate * factor, channels);
    juce::AudioBuffer<float> buffer (channels, n);
    int position = 0;
    for (auto _ : state)
    {
        bench_signals::nextBlock (source, buffer, position);
        block.processNode (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rt"] = benchmark::Counter ((double) hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

void circuitArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "os", "ch", "in" })->ArgsProduct ({ { 1, 4 }, { 1, 2 }, { 0, 1 } })->MeasureProcessCPUTime();
}
} // namespace

BENCHMARK_TEMPLATE (circuitBlock, gsc::ZenDrive)->Apply (circuitArgs);
BENCHMARK_TEMPLATE (circuitBlock, gsc::BaxandallEQ)->Apply (circuitArgs);
BENCHMARK_TEMPLATE (circuitBlock, gsc::BigMuffDrive)->Apply (circuitArgs);
BENCHMARK_TEMPLATE (circuitBlock, gsc::MuffClipper)->Apply (circuitArgs);
