#pragma once

#include "plugin_base/state/DummyProcessor.h"
#include "plugin_base/presets/PresetManager.h"

#include <gtest/gtest.h>

// A processor with one parameter, and a preset manager whose "sound" is a value tree, for the
// preset store's tests and the preset selector's.
namespace
{
struct TestProcessor : kvb::DummyProcessor
{
    juce::UndoManager undo { 500000, 30 };
    juce::AudioProcessorValueTreeState tree;

    TestProcessor()
        : tree (*this, &undo, "Parameters",
                { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f) })
    {
    }
};

/** A manager whose "sound" is a value tree edited through the undo manager it is handed,
    the way the effect graph rebuilds itself on a load. */
struct TestManager : kvb::PresetManager
{
    juce::ValueTree sound { "effect_chain" };
    juce::File folder;
    int applied = 0;

    using kvb::PresetManager::PresetManager;

    std::unique_ptr<juce::XmlElement> getCurrentStateXml() override { return sound.createXml(); }
    void applyStateXml (const juce::XmlElement& e, juce::UndoManager* um) override
    {
        ++applied;
        sound.setProperty ("level", e.getIntAttribute ("level"), um);
    }
    juce::File getUserPresetFolder() override { return folder; }
    int level() const { return sound["level"]; }
};

inline kvb::Preset makePreset (const juce::String& name, const juce::String& vendor, int level, const juce::String& category = {})
{
    juce::XmlElement state ("effect_chain");
    state.setAttribute ("level", level);
    return kvb::Preset (name, vendor, &state, category);
}

} // namespace
