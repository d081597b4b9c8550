#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/DCBlocker.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Processes stereo blocks of noise through a prepared block; the "rtf" counter is the
    real-time factor, seconds of audio per CPU second. */
template <typename Block>
void renderBlock (benchmark::State& state, Block& block)
{
    juce::ScopedNoDenormals noDenormals;
    block.prepareNode (sampleRate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random r (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        block.processNode (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Gate (benchmark::State& state)
{
    gsc::Gate block (nullptr);
    renderBlock (state, block);
}

void BM_DCBlocker (benchmark::State& state)
{
    gsc::DCBlocker block;
    renderBlock (state, block);
}

void BM_TrebleBooster (benchmark::State& state)
{
    gsc::TrebleBooster block (nullptr);
    renderBlock (state, block);
}

void BM_BigMuffTone (benchmark::State& state)
{
    gsc::BigMuffTone block (nullptr);
    renderBlock (state, block);
}

/** Stereo with fixed settings: both channels as parallel jobs on the channel renderer. */
void BM_StateVariableFilter (benchmark::State& state)
{
    gsc::StateVariableFilter block (nullptr);
    renderBlock (state, block);
}
} // namespace

BENCHMARK (BM_Gate);
BENCHMARK (BM_DCBlocker);
BENCHMARK (BM_TrebleBooster);
BENCHMARK (BM_BigMuffTone);
BENCHMARK (BM_StateVariableFilter);

namespace
{
/** The same filter on a mono buffer: the calling thread alone, for comparison with the
    parallel stereo path above (per channel). */
void BM_StateVariableFilterMono (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::StateVariableFilter block (nullptr);
    block.prepareNode (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::Random r (1);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));
        block.processNode (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (BM_StateVariableFilterMono);
