// Writes the factory preset files: builds each design of FactoryPresetDesigns.h as a graph of
// our own effects chain and stores the graph's state as a preset blob, so every factory preset
// is a state the chain itself produced.
//
//   kg_factory_presets <output folder>
//
// writes preset_NN.grindstone_preset for each resource id NN (see resources/factory_presets/
// README.md for the whole regeneration).

#include "FactoryPresetDesigns.h"

#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/presets/PresetManager.h"
#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/CleanGain.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/MuffClipper.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"
#include "pedalboard/blocks/ZenDrive.h"
#include "plugin_base/state/DummyProcessor.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/presets/PresetBlob.h"

#include <iostream>

namespace
{
const char* const pedalUids[factory::numPedals] = {
    gsc::Gate::typeUid,
    gsc::TrebleBooster::typeUid,
    gsc::ZenDrive::typeUid,
    gsc::BigMuffDrive::typeUid,
    gsc::MuffClipper::typeUid,
    gsc::BigMuffTone::typeUid,
    gsc::BaxandallEQ::typeUid,
    gsc::StateVariableFilter::typeUid, // high-pass
    gsc::StateVariableFilter::typeUid, // low-pass
    gsc::CleanGain::typeUid,
};

/** The processor side a chain needs: a main tree with its undo manager. */
struct Owner : kvb::DummyProcessor
{
    Owner() : tree (*this, &undo, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        kvb::ParamUtils::ParameterList list;
        kvb::ParamUtils::addBoolParameter (list, { "bypass", 100 }, "Bypass", false);
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState tree;
};

bool setKnob (gsc::EffectBase& block, const char* id, float value)
{
    auto* p = block.getParameterTree().getParameter (id);
    if (p == nullptr)
        return false;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
    return true;
}

/** Builds the board with the design's knobs; returns the preset element or none. */
std::unique_ptr<juce::XmlElement> buildPreset (const factory::Design& design)
{
    Owner owner;
    gsc::EffectsChain chain (owner.tree, [] (int) {});
    chain.prepareToPlay (48000.0, 512);

    gsc::EffectBase* pedals[factory::numPedals] = {};
    const auto& registry = gsc::EffectTypeRegistry::getInstance();
    for (int i = 0; i < factory::numPedals; ++i)
    {
        auto block = registry.create (pedalUids[i], &owner.undo);
        if (block == nullptr)
        {
            std::cerr << "kg_factory_presets: block " << pedalUids[i] << " is not registered; left out\n";
            continue;
        }
        block->setPosition (120.0f + 150.0f * (float) i, 200.0f);
        pedals[i] = block.get();
        owner.undo.perform (new gsc::AddOrRemoveEffect (chain, std::move (block)));
    }

    gsc::EffectBase* previous = &chain.getInputNode();
    for (auto* p : pedals)
        if (p != nullptr)
        {
            owner.undo.perform (new gsc::AddOrRemoveConnection (chain, { previous, 0, p, 0 }, false));
            previous = p;
        }
    owner.undo.perform (new gsc::AddOrRemoveConnection (chain, { previous, 0, &chain.getOutputNode(), 0 }, false));

    // Every board: the filters in fixed modes and switched off until a design wants them.
    const factory::Knob board[] = {
        { factory::highPass, "mode", 1.0f }, { factory::highPass, "multi_mode", factory::off },
        { factory::highPass, "freq", 80.0f }, { factory::highPass, "on_off", factory::off },
        { factory::lowPass, "mode", 0.0f }, { factory::lowPass, "multi_mode", factory::off },
        { factory::lowPass, "on_off", factory::off },
    };

    auto apply = [&] (const factory::Knob& k)
    {
        if (pedals[k.pedal] != nullptr && ! setKnob (*pedals[k.pedal], k.id, k.value))
            std::cerr << "kg_factory_presets: " << design.name << ": no parameter " << k.id << "\n";
    };
    for (auto& k : board)
        apply (k);
    for (auto& k : design.knobs)
        apply (k);

    auto state = chain.createStateXml (true);
    kvb::writeStateVersion (*state);

    kvb::Preset preset (design.name, gsc::PresetManager::makerName, state.get(), design.category);
    auto xml = preset.toXml();
    xml->removeAttribute ("preset_file");
    return xml;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kg_factory_presets <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
        return 1;

    for (const auto& design : factory::designs())
    {
        const auto xml = buildPreset (design);
        juce::MemoryBlock blob;
        kvb::writePresetBlob (*xml, blob);

        // Valid by construction, and checked once more as the plug-in will read it.
        const auto check = kvb::Preset::fromMemory (blob.getData(), blob.getSize());
        if (! check.isValid() || ! gsc::EffectsChain::isChainStateXml (check.state.get()))
        {
            std::cerr << "kg_factory_presets: " << design.name << " does not read back\n";
            return 1;
        }

        const auto file = folder.getChildFile (juce::String::formatted ("preset_%02d.grindstone_preset", design.resourceId));
        if (! file.replaceWithData (blob.getData(), blob.getSize()))
            return 1;
        std::cout << file.getFileName() << ": " << design.name << " (" << blob.getSize() << " bytes)\n";
    }
    return 0;
}
