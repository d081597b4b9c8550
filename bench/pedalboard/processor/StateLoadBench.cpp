#include <benchmark/benchmark.h>

#include "pedalboard/graph/ChainStateXml.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/processor/PluginState.h"
#include "plugin_base/presets/PresetBlob.h"
#include "product/GrindstoneProcessor.h"

#include <memory>

// Target: a state of 2000 blocks loads in at most 2 s of message-thread time, and a graph's
// load time grows in proportion to its block count. A stored graph holds at most
// gsc::ChainStateXml::maxBlocks (100) blocks: a larger one is refused, with a message, and the
// state's other parts load. The states are the default graph's blocks repeated and chained in
// series, as a host stores them.
namespace
{
juce::MemoryBlock makeStateWithBlocks (GrindstoneProcessor& processor, int blockCount)
{
    auto state = processor.getPluginState()->createStateXml();
    auto* chain = state->getChildByName ("effect_chain");

    std::vector<std::unique_ptr<juce::XmlElement>> templates, fixedNodes;
    for (auto* e : chain->getChildWithTagNameIterator ("effect"))
    {
        auto copy = std::make_unique<juce::XmlElement> (*e);
        const auto uid = copy->getStringAttribute ("uid");
        if (uid == gsc::InputProcessor::typeUid || uid == gsc::OutputProcessor::typeUid)
            fixedNodes.push_back (std::move (copy));
        else
            templates.push_back (std::move (copy));
    }
    chain->deleteAllChildElementsWithTagName ("effect");

    auto connect = [] (juce::XmlElement& e, int to) {
        while (auto* port = e.getChildByName ("port_0"))
            e.removeChildElement (port, true);
        for (int p = 1; p < 8; ++p)
            if (auto* port = e.getChildByName ("port_" + juce::String (p)))
                e.removeChildElement (port, true);
        auto* port = e.createNewChildElement ("port_0");
        port->setAttribute ("connection_0", to);
        port->setAttribute ("connection_end_0", 0);
    };

    std::vector<juce::XmlElement*> added;
    for (int i = 0; i < blockCount; ++i)
    {
        auto* e = new juce::XmlElement (*templates[(size_t) i % templates.size()]);
        e->setAttribute ("inst", i / (int) templates.size());
        connect (*e, i + 1 < blockCount ? i + 1 : -1);
        chain->addChildElement (e);
    }
    for (auto& node : fixedNodes)
    {
        if (node->getStringAttribute ("uid") == gsc::InputProcessor::typeUid)
            connect (*node, 0);
        chain->addChildElement (node.release());
    }

    juce::MemoryBlock blob;
    kvb::writePresetBlob (*state, blob);
    return blob;
}

void BM_LoadLargeState (benchmark::State& state)
{
    const auto blocks = (int) state.range (0);
    GrindstoneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto blob = makeStateWithBlocks (processor, blocks);
    const auto expected = blocks <= gsc::ChainStateXml::maxBlocks ? blocks : processor.getEffectsChain()->getEffects().size();

    for (auto _ : state)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        if (processor.getEffectsChain()->getEffects().size() != expected)
            state.SkipWithError ("the graph did not load as expected");
    }
    state.counters["s_per_block"] = benchmark::Counter ((double) blocks, benchmark::Counter::kIsIterationInvariantRate
                                                                              | benchmark::Counter::kInvert);
}
BENCHMARK (BM_LoadLargeState)->Arg (25)->Arg (50)->Arg (100)->Arg (101)->Arg (2000)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
