#pragma once

#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/blocks/CleanGain.h"
#include "plugin_base/state/DummyProcessor.h"
#include "plugin_base/params/ParamUtils.h"

#include <gtest/gtest.h>

// The processor's side of a chain: a main tree with a bypass switch and the
// undo manager the tree and the chain share.
struct ChainOwner : kvb::DummyProcessor
{
    ChainOwner() : tree (*this, &undo, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        kvb::ParamUtils::ParameterList list;
        kvb::ParamUtils::addBoolParameter (list, { "bypass", 100 }, "Bypass", false);
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState tree;
};

// A preset manager's dirty flag as the chain sees it.
struct FakePreset
{
    bool dirty = false;
    int notifications = 0;

    gsc::EffectsChain::PresetLink link()
    {
        return { [this] { return dirty; },
                 [this] (bool d) {
                     dirty = d;
                     ++notifications;
                 } };
    }
};

// A block with a chosen number of ports that adds a constant to every sample
// and counts its process calls, so renders can be traced.
class AddBlock : public gsc::EffectBase
{
public:
    AddBlock (float amountToAdd, int inputs = 1, int outputs = 1)
        : EffectBase ("Add", createOnOffParameterList(), PortTypes ((size_t) inputs, Audio), PortTypes ((size_t) outputs, Audio), nullptr),
          amount (amountToAdd)
    {
    }

    int getCategory() const override { return utility; }
    juce::String getTypeUid() const override { return "ADD"; }
    void prepare (double rate, int) override
    {
        ++prepares;
        if (onPrepare)
            std::exchange (onPrepare, nullptr) (rate);
    }
    void process (juce::AudioBuffer<float>& b) override
    {
        ++processed;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.getWritePointer (c)[i] += amount;
    }

    float amount;
    int processed = 0;
    int prepares = 0;
    std::function<void (double)> onPrepare;
};

class ChainTest : public ::testing::Test
{
protected:
    ChainTest()
    {
        chain.setPresetLink (preset.link());
        chain.prepareToPlay (48000.0, 64);
    }

    /** Performs an addition as its own transaction; returns the node. */
    template <typename Block>
    Block* add (std::unique_ptr<Block> block)
    {
        auto* raw = block.get();
        owner.undo.beginNewTransaction();
        EXPECT_TRUE (owner.undo.perform (new gsc::AddOrRemoveEffect (chain, std::move (block))));
        return raw;
    }

    gsc::CleanGain* addGain() { return add (std::make_unique<gsc::CleanGain> (&owner.undo)); }

    void connect (gsc::EffectBase* from, gsc::EffectBase* to, int port = 0)
    {
        owner.undo.beginNewTransaction();
        EXPECT_TRUE (owner.undo.perform (new gsc::AddOrRemoveConnection (chain, { from, 0, to, port }, false)));
    }

    void remove (gsc::EffectBase* node)
    {
        owner.undo.beginNewTransaction();
        EXPECT_TRUE (owner.undo.perform (new gsc::AddOrRemoveEffect (chain, node)));
    }

    /** Renders one block of a constant through the chain; returns channel 0. */
    std::vector<float> render (float value, int samples = 64)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, value);
        juce::MidiBuffer midi;
        chain.process (buffer, midi, nullptr);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
    }

    /** The graph as text: each node's connections, e.g. "in>0:0 0>out:0". */
    std::string describe()
    {
        auto name = [this] (gsc::EffectBase* n) -> std::string {
            if (n == &chain.getInputNode())
                return "in";
            if (n == &chain.getOutputNode())
                return "out";
            return std::to_string (chain.indexOf (n));
        };
        std::string text;
        auto scan = [&] (gsc::EffectBase* n) {
            for (int port = 0; port < n->getNumOutputPorts(); ++port)
                for (auto& c : n->getConnections (port))
                    text += (text.empty() ? "" : " ") + name (c.source) + ">" + name (c.destination) + ":"
                            + std::to_string (c.destinationPort);
        };
        for (auto* n : chain.getEffects())
            scan (n);
        scan (&chain.getInputNode());
        return text;
    }

    ChainOwner owner;
    FakePreset preset;
    gsc::EffectsChain chain { owner.tree, [] (int) {} };
};
