#include "pedalboard/processor/PluginState.h"

#include "pedalboard/graph/EffectsChain.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/presets/PresetBlob.h"

namespace gsc
{
namespace
{
const juce::Identifier stateTag { "state" }, effectChainTag { "effect_chain" }, presetStateTag { "Preset_State" };
}

PluginState::PluginState (juce::AudioProcessorValueTreeState& tree, EffectsChain& c, kvb::PresetManager& pm)
    : mainTree (tree), chain (c), presetManager (pm)
{
    uiState = std::make_unique<kvb::UIState> (uiHolder, 1024, 800);
    if (! uiHolder.state.isValid())
        uiHolder.state = juce::ValueTree (kvb::UIState::treeType);
}

PluginState::~PluginState()
{
    uiState.reset();
}

std::unique_ptr<juce::XmlElement> PluginState::createStateXml()
{
    auto state = std::make_unique<juce::XmlElement> (stateTag);

    if (auto ui = uiHolder.copyState().createXml())
        state->addChildElement (ui.release());
    if (auto params = mainTree.copyState().createXml())
        state->addChildElement (params.release());
    if (auto graph = chain.createStateXml (false))
        state->addChildElement (graph.release());
    if (auto preset = presetManager.getPresetStateXml())
        state->addChildElement (preset.release());

    kvb::writeStateVersion (*state);
    return state;
}

bool PluginState::applyStateXml (const juce::XmlElement& stored)
{
    // A graph the chain would refuse makes the whole state unusable: nothing of it is applied,
    // as with a state that does not parse, rather than new settings around the old graph. Checked
    // before anything is copied: such a graph may hold a hundred thousand connections.
    if (const auto* graph = stored.getChildByName (effectChainTag))
    {
        juce::String refusal;
        {
            const juce::MessageManagerLock mml;
            refusal = chain.checkStateXml (*graph);
        }
        if (refusal.isNotEmpty())
        {
            juce::Logger::writeToLog ("A stored state was not loaded: " + refusal + ".");
            return false;
        }
    }

    // Numbers that are not numbers keep their defaults, here and in the preset copy that the
    // next save writes back.
    juce::XmlElement state (stored);
    kvb::ParamUtils::dropUnusableNumbers (state);

    if (uiState != nullptr)
        if (auto* ui = state.getChildByName (kvb::UIState::treeType))
        {
            auto tree = juce::ValueTree::fromXml (*ui);
            kvb::ParamUtils::dropUnusableProperties (tree);
            const juce::MessageManagerLock mml;
            uiHolder.replaceState (tree);
        }

    bool presetDirty = false;
    if (! restoreStateXml (state, presetDirty))
        return false;

    // The undo history and the preset listeners belong to the message thread.
    const juce::MessageManagerLock mml;
    presetManager.setDirty (presetDirty);
    if (mainTree.undoManager != nullptr)
        mainTree.undoManager->clearUndoHistory();
    return true;
}

bool PluginState::restoreStateXml (const juce::XmlElement& state, bool& presetDirty)
{
    const auto* params = state.getChildByName (mainTree.state.getType());
    const auto* graph = state.getChildByName (effectChainTag);
    if (params == nullptr || graph == nullptr)
        return false;

    bool rememberedDirty = false;
    const auto version = kvb::readStateVersion (state);
    {
        const juce::MessageManagerLock mml;
        presetManager.restorePresetStateXml (state.getChildByName (presetStateTag));
        rememberedDirty = presetManager.isDirty();
        mainTree.replaceState (juce::ValueTree::fromXml (*params));
    }

    // Shared with the queued rebuild, which may signal it after this call has given up waiting.
    auto done = std::make_shared<juce::WaitableEvent>();
    chain.restoreState (mainTree.undoManager, graph, version, false, done);
    done->wait (restoreTimeoutMs);

    const juce::MessageManagerLock mml;
    presetDirty = rememberedDirty;
    return true;
}

void PluginState::getStateInformation (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        // Graph edits and restores run on the message thread (a restore from another thread
        // under its lock): holding the lock, the state is read between two of them, never
        // during one. The audio thread does not take it.
        const juce::MessageManagerLock mml;
        xml = createStateXml();
    }
    if (xml != nullptr)
        kvb::writePresetBlob (*xml, destData);
}

void PluginState::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || (size_t) sizeInBytes > kvb::presetBlob::maxTextSize)
        return;

    const juce::MemoryBlock block (data, (size_t) sizeInBytes);
    if (const auto xml = kvb::parsePresetBlob (block))
        applyStateXml (*xml);
}

void PluginState::setUIProperty (const juce::Identifier& name, const juce::var& value)
{
    if (uiState != nullptr)
        uiState->setProperty (name, value);
}

} // namespace gsc
