#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include "framework/core/ParamIds.h"
#include "product/GrindstoneProcessor.h"

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** processBlock of the whole plug-in with the default preset's graph, as a host calls it:
    host channels, input mode (0 "Stereo", 3 "Mono"), oversampling factor index of the
    minimum-phase (IIR) filters and input signal as arguments. Process CPU time, so the
    channel pool's workers count; "rt" is seconds of audio per CPU second.
    Targets on one core: mono host in "Mono" mode at least 100 at 1x and 25 at 4x; a
    stereo host in "Stereo" mode at least 50 at 1x. */
void processBlock (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int mode = (int) state.range (1);
    const int factorIndex = (int) state.range (2);
    const auto kind = (bench_signals::Kind) state.range (3);
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    auto processor = std::make_unique<GrindstoneProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
    {
        state.SkipWithError ("layout refused");
        return;
    }
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto id = ranged->getParameterID();
            if (id == "os_factor")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) factorIndex));
            else if (id == "os_mode")
                ranged->setValueNotifyingHost (0.0f);
            else if (id == cmn::ParamIds::inMode)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) mode));
        }
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto source = bench_signals::make (kind, sampleRate, channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        bench_signals::nextBlock (source, buffer, position);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    processor->releaseResources();

    state.counters["rt"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (std::string (channels == 1 ? "mono host" : "stereo host") + (mode == 0 ? ", Stereo" : ", Mono")
                    + ", " + std::to_string (1 << factorIndex) + "x, " + bench_signals::name (kind));
}
} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "ch", "mode", "os", "in" })
    ->Args ({ 1, 3, 0, 0 })
    ->Args ({ 1, 3, 0, 1 })
    ->Args ({ 1, 3, 2, 0 })
    ->Args ({ 1, 3, 2, 1 })
    ->Args ({ 2, 0, 0, 0 })
    ->Args ({ 2, 0, 0, 1 })
    ->Args ({ 2, 0, 2, 0 })
    ->Args ({ 2, 3, 0, 0 })
    ->MeasureProcessCPUTime();
