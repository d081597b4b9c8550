/*
 * Moves one effect node into or out of the chain as an undoable action. perform goes in the
 * direction chosen by the constructor and undo goes the other way. Both first wait briefly for the
 * pointer they need. Both touch the dirty flag only if it was clear when the action was built.
 */
#include "pedalboard/graph/AddOrRemoveEffect.h"

#include "pedalboard/graph/EffectsChain.h"

namespace gsc
{
namespace
{
/** A node field that is empty gets a little time on the message loop to be
    filled; empty after that means failure. */
template <typename Field>
bool waitForNode (const Field& field)
{
    // This allows up to six 50 ms turns of the message loop, about 300 ms in all. Off the message
    // thread, or with no message manager, it gives up at once.
    for (int attempt = 0; attempt < 6 && field == nullptr; ++attempt)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || ! mm->isThisTheMessageThread())
            break;
        mm->runDispatchLoopUntil (50);
    }
    return field != nullptr;
}
} // namespace

AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& c, EffectBase* node)
    : chain (c),
      nodeInChain (node),
      remove (true),
      wasDirty (c.isPresetDirty())
{
}

AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& c, std::unique_ptr<EffectBase> node)
    : chain (c),
      ownedNode (std::move (node)),
      remove (false),
      wasDirty (c.isPresetDirty())
{
}

AddOrRemoveEffect::~AddOrRemoveEffect() = default;

bool AddOrRemoveEffect::add()
{
    if (! waitForNode (ownedNode))
        return false;
    // nodeInChain is set before the hand-over, so a later takeOut can still find the node.
    nodeInChain = ownedNode.get();
    chain.addEffect (ownedNode);
    return true;
}

bool AddOrRemoveEffect::takeOut()
{
    if (! waitForNode (nodeInChain))
        return false;
    chain.removeEffect (nodeInChain, ownedNode);
    return true;
}

bool AddOrRemoveEffect::perform()
{
    if (! (remove ? takeOut() : add()))
        return false;
    // Only a clean preset is marked, and undo clears that mark again. A preset that was already
    // dirty stays dirty both ways.
    if (! wasDirty)
        chain.setPresetDirty (true);
    return true;
}

bool AddOrRemoveEffect::undo()
{
    if (! (remove ? add() : takeOut()))
        return false;
    if (! wasDirty)
        chain.setPresetDirty (false);
    return true;
}

} // namespace gsc
