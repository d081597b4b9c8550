#include <benchmark/benchmark.h>

#include "framework/audio/PluginProcessor.h"
#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/blocks/CleanGain.h"
#include "plugin_base/state/DummyProcessor.h"

namespace
{
// Owns the main parameter tree the chain's input/output stage reads.
struct BenchOwner : kvb::DummyProcessor
{
    BenchOwner() : tree (*this, &undo, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        kvb::ParamUtils::ParameterList list;
        cmn::PluginProcessor::createParameters (list);
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState tree;
};

// Renders stereo 512-sample blocks at 48 kHz through input -> eight clean gains ->
// output, with the oversampling factor 2^range(0) in minimum-phase mode; the counter
// "rtf" is seconds of audio per CPU second.
void chainOfCleanGains (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    BenchOwner owner;
    auto* factor = owner.tree.getParameter ("os_factor");
    factor->setValueNotifyingHost (factor->convertTo0to1 ((float) state.range (0)));
    auto* mode = owner.tree.getParameter ("in_mode");
    mode->setValueNotifyingHost (mode->convertTo0to1 (0.0f)); // stereo

    gsc::EffectsChain chain (owner.tree, [] (int) {});
    gsc::EffectBase* previous = &chain.getInputNode();
    for (int i = 0; i < 8; ++i)
    {
        auto block = std::make_unique<gsc::CleanGain> (nullptr);
        auto* raw = block.get();
        gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveEffect> (chain, std::move (block)));
        gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveConnection> (chain, gsc::ConnectionInfo { previous, 0, raw, 0 }, false));
        previous = raw;
    }
    gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveConnection> (chain, gsc::ConnectionInfo { previous, 0, &chain.getOutputNode(), 0 }, false));
    chain.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random rng (1);
    juce::ScopedNoDenormals noDenormals;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, rng.nextFloat() - 0.5f);
    // Clean gains at 0 dB keep the level, so the block can be processed again and again.
    for (auto _ : state)
    {
        chain.process (buffer, midi, nullptr);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
    state.SetLabel (juce::String (1 << state.range (0)).toStdString() + "x");
}
} // namespace

BENCHMARK (chainOfCleanGains)->DenseRange (0, 4);
