#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace gsc
{

class EffectBase;
class EffectsChain;

/** Adds a node to the chain or removes one, as an undoable step. While the node
    is outside the chain the action owns it, so a removed node lives exactly as
    long as the action that can bring it back. */
class AddOrRemoveEffect : public juce::UndoableAction
{
public:
    /** Removes a node that is in the chain. */
    AddOrRemoveEffect (EffectsChain& chain, EffectBase* nodeInChain);

    /** Adds the node, which the action owns until then. */
    AddOrRemoveEffect (EffectsChain& chain, std::unique_ptr<EffectBase> node);

    ~AddOrRemoveEffect() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 100; }

    EffectBase* getNode() const noexcept { return nodeInChain; }

private:
    bool add();
    bool takeOut();

    EffectsChain& chain;
    std::unique_ptr<EffectBase> ownedNode;
    EffectBase* nodeInChain = nullptr;
    bool remove;
    bool wasDirty;
};

} // namespace gsc
