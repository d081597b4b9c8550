#pragma once

#include "pedalboard/graph/ConnectionInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace gsc
{

class EffectBase;
class EffectsChain;

/** The graph's editing interface for a user interface: each function performs
    its actions as one new undoable transaction. Owned and bound by the chain.
    Message thread. */
struct ChainEditFunctions
{
    explicit ChainEditFunctions (juce::UndoManager* um = nullptr) : undoManager (um) {}

    std::function<void (std::unique_ptr<EffectBase> node)> addEffect;

    /** Puts the new node in the old one's place (connections redirected); with
        an empty new node, removes the old one and bridges the gap. */
    std::function<void (std::unique_ptr<EffectBase> newNode, EffectBase* oldNode)> replaceEffect;

    /** Splits a connection with the node: source -> node port 0 -> destination. */
    std::function<void (std::unique_ptr<EffectBase> node, ConnectionInfo connection)> insertEffect;

    /** A new block of a registered type, built with this record's undo manager;
        none for an unknown uid. */
    std::unique_ptr<EffectBase> createEffect (const juce::String& typeUid) const;

    /** Fills the three functions with edits of `chain` on this record's undo manager. */
    void bindTo (EffectsChain& chain);

    juce::UndoManager* undoManager = nullptr;

private:
    struct Context
    {
        EffectsChain& chain;
        juce::UndoManager* undoManager;
    };
    std::unique_ptr<Context> boundContext;
};

} // namespace gsc
