/*
 * Binds each effect block's parameters to its own group of host forwarding slots as the chain adds
 * and removes blocks, and gives the chain hooks into the host notifications. groupInUse records
 * which groups hold a block. onEffectAdded claims the block's stored group, or else the lowest
 * free one, and writes the choice back to the block; onEffectRemoved frees the group. The
 * constructor makes the signal connections and the chain link, and the destructor undoes both.
 */
#include "pedalboard/processor/ParamForwardManager.h"

#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/graph/EffectsChain.h"

namespace gsc
{

ParamForwardManager::ParamForwardManager (juce::AudioProcessor& p, EffectsChain& c, int numSlots, const IdMaker& idMaker)
    : kvb::ForwardingParametersManager (p, numSlots, idMaker),
      chain (&c)
{
    addedConnection = chain->effectAdded.connect (this, &ParamForwardManager::onEffectAdded);
    removedConnection = chain->effectRemoved.connect (this, &ParamForwardManager::onEffectRemoved);

    EffectsChain::ForwardingLink link;
    link.isSuppressed = [this] { return areHostNotificationsSuspended(); };
    link.setSuppressed = [this] (bool s) { setHostNotificationsSuspended (s); };
    link.tellHostParametersChanged = [this] { tellHost(); };
    // Lets the chain suspend host notifications and report parameter changes through this manager.
    chain->setForwardingLink (std::move (link));
}

ParamForwardManager::~ParamForwardManager()
{
    addedConnection.disconnect();
    removedConnection.disconnect();
    // An empty link stops the chain from calling into this manager after it is gone.
    chain->setForwardingLink ({});
}

juce::ParameterID ParamForwardManager::defaultParameterId (int index)
{
    // Index 5 gives "forward_param_5" with version hint 100.
    return { "forward_param_" + juce::String (index), 100 };
}

void ParamForwardManager::onEffectAdded (EffectBase* block)
{
    if (block == nullptr)
        return;

    const auto& params = block->getParameters();
    // A group has twelve slots; further parameters of a block stay without one.
    const auto n = juce::jmin (params.size(), slotsPerGroup);

    // A stored index from outside the groups, or one another block holds, counts as
    // unassigned: using it would bind past the slot list or over another block's slots.
    auto group = block->getForwardingSlotIndex();
    if (! juce::isPositiveAndBelow (group, numGroups) || groupInUse[(size_t) group])
    {
        group = -1;
        // Takes the lowest free group: with groups 0 and 1 in use, the block gets 2.
        for (int g = 0; g < numGroups && group < 0; ++g)
            if (! groupInUse[(size_t) g])
                group = g;

        // Written back even as -1: with all 40 groups in use the block records no group and gets
        // no slots.
        block->setForwardingSlotIndex (group);
        if (group < 0)
            return;
    }

    groupInUse[(size_t) group] = true;
    // Group 3 starts at slot 36, so a block with five parameters binds slots 36 to 40.
    const auto first = group * slotsPerGroup;
    attachEffectParameters (first, first + n, params, block->getDisplayName(), first);
}

void ParamForwardManager::onEffectRemoved (EffectBase* block)
{
    if (block == nullptr)
        return;

    const auto& params = block->getParameters();
    const auto n = juce::jmin (params.size(), slotsPerGroup);
    const auto group = block->getForwardingSlotIndex();

    // The usual path: the block's own group is freed and its first n slots unbound.
    if (juce::isPositiveAndBelow (group, numGroups))
    {
        groupInUse[(size_t) group] = false;
        clearTargets (group * slotsPerGroup, group * slotsPerGroup + n);
        return;
    }

    // Without a valid group, the block's slots are found as the slot bound to its first parameter.
    if (params.isEmpty())
        return;

    int first = -1;
    for (int i = 0; i < getNumSlots() && first < 0; ++i)
        if (getSlot (i)->getTarget() == params[0])
            first = i;
    if (first < 0)
        return;

    clearTargets (first, first + n);
    // Walks the groups that the cleared range touches, and frees a group only once none of its
    // twelve slots is bound.
    for (int g = first / slotsPerGroup; g <= (first + n) / slotsPerGroup && g < numGroups; ++g)
    {
        bool anyBound = false;
        for (int i = g * slotsPerGroup; i < (g + 1) * slotsPerGroup; ++i)
            if (auto* s = getSlot (i); s != nullptr && s->getTarget() != nullptr)
                anyBound = true;
        if (! anyBound)
            groupInUse[(size_t) g] = false;
    }
}

} // namespace gsc
