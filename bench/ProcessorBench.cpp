#include <benchmark/benchmark.h>

#include "product/GrindstoneProcessor.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** processBlock of the whole plug-in with the default preset's graph, as a host calls
    it, at one oversampling factor of the minimum-phase (IIR) filters. */
void processBlock (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int factorIndex = (int) state.range (1);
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
            if (ranged->getParameterID() == "os_factor")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) factorIndex));
            else if (ranged->getParameterID() == "os_mode")
                ranged->setValueNotifyingHost (0.0f);
        }
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // A guitar-like input: a decaying pluck repeated every half second, so level-dependent
    // stages see both loud and quiet signal.
    juce::AudioBuffer<float> source (channels, (int) sampleRate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const auto t = (float) (i % 24000) / (float) sampleRate;
            source.setSample (ch, i, 0.5f * std::exp (-6.0f * t) * std::sin (juce::MathConstants<float>::twoPi * 196.0f * t));
        }

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    processor->releaseResources();

    // Seconds of audio rendered per CPU second.
    state.counters["rt_factor"] = benchmark::Counter ((double) blockSize / sampleRate * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlock)->ArgNames ({ "channels", "os_factor" })->ArgsProduct ({ { 1, 2 }, { 0, 1, 2, 3 } });
