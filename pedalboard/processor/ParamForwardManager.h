#pragma once

#include "plugin_base/params/ForwardingParametersManager.h"
#include "plugin_base/dsp/Signal.h"

#include <array>

namespace gsc
{
class EffectBase;
class EffectsChain;

/** Re-points the host's forwarding slots as the effects chain announces added and
    removed blocks. The generic scheme gives every block a group of twelve slots
    (group g owns slots 12g..12g+11, 40 groups); a block keeps its group index in its
    state so that it gets the same host slots back when restored.

    Message thread only, like the chain's signals.
*/
class ParamForwardManager : public kvb::ForwardingParametersManager,
                            public kvb::Trackable
{
public:
    static constexpr int slotsPerGroup = 12;
    static constexpr int numGroups = 40;

    /** Builds the slots, connects to the chain's signals and lets the chain's graph
        restores suspend the host notifications. */
    ParamForwardManager (juce::AudioProcessor& processor, EffectsChain& chain, int numSlots, const IdMaker& idMaker);
    ~ParamForwardManager() override;

    virtual void onEffectAdded (EffectBase* block);
    virtual void onEffectRemoved (EffectBase* block);

    bool isGroupInUse (int group) const noexcept
    {
        return juce::isPositiveAndBelow (group, numGroups) && groupInUse[(size_t) group];
    }

    /** The generic slot ids "forward_param_<i>" with the framework's version hint. */
    static juce::ParameterID defaultParameterId (int index);

protected:
    EffectsChain* chain;

private:
    std::array<bool, numGroups> groupInUse {};
    kvb::ScopedConnection addedConnection, removedConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamForwardManager)
};

} // namespace gsc
