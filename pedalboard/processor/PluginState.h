#pragma once

#include "framework/audio/IPluginState.h"
#include "plugin_base/presets/PresetManager.h"
#include "plugin_base/state/UIState.h"

namespace gsc
{
class EffectsChain;

/** Gathers what the host stores for an instance: the UI state, the main parameters, the effect
    graph and the current preset with its changed mark, as the "state" element. */
class PluginState : public cmn::IPluginState
{
public:
    /** How long a restore from another thread waits for the graph rebuild. */
    static constexpr int defaultRestoreTimeoutMs = 5000;
    void setRestoreTimeout (int ms) noexcept { restoreTimeoutMs = ms; }

    PluginState (juce::AudioProcessorValueTreeState& mainTree, EffectsChain& chain, kvb::PresetManager& presetManager);
    ~PluginState() override;

    std::unique_ptr<juce::XmlElement> createStateXml();

    /** Applies a parsed state; the root tag plays no part. False when it lacks the parameters
        or the graph, in which case only its UI state was taken. Any thread that does not hold
        the message manager's lock. */
    bool applyStateXml (const juce::XmlElement& state);
    bool restoreStateXml (const juce::XmlElement& state, bool& presetDirty);

    /** The host's chunk: a preset blob of createStateXml, read under the message manager's
        lock. Any thread that does not hold that lock. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Blob or plain XML (with or without a byte-order mark); anything unusable changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setUIProperty (const juce::Identifier& name, const juce::var& value) override;
    kvb::UIState* getUIState() noexcept override { return uiState.get(); }
    kvb::NonParamsValueTreeState& getUIStateHolder() noexcept { return uiHolder; }

private:
    juce::AudioProcessorValueTreeState& mainTree;
    kvb::NonParamsValueTreeState uiHolder { kvb::UIState::treeType };
    EffectsChain& chain;
    kvb::PresetManager& presetManager;
    std::unique_ptr<kvb::UIState> uiState;
    int restoreTimeoutMs = defaultRestoreTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE (PluginState)
};

} // namespace gsc
