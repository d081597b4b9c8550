/*
 * Binds each row of the forwarded-parameter table to a matching block parameter as blocks join the
 * effects chain, and releases all bindings when any block leaves. While a muff clipper is present
 * it registers the owning processor as listener on "rampage_on" and pushes the current state to
 * the processor's parameterChanged.
 */
#include "product/ParamForwardManager.h"

#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/graph/EffectsChain.h"

namespace
{
constexpr const char* rampageId = "rampage_on";
}

juce::ParameterID GrindstoneProcessor::ParamForwardManager::parameterIdForSlot (int index)
{
    // The index is not checked; it must lie within the table.
    const auto& row = forwardedParamDescs[(size_t) index];
    return { row.hostParameterId, row.versionHint };
}

GrindstoneProcessor::ParamForwardManager::ParamForwardManager (cmn::PluginProcessor& processor)
    : gsc::ParamForwardManager (processor, *processor.getEffectsChain(), (int) forwardedParamDescs.size(),
                                &ParamForwardManager::parameterIdForSlot),
      owner (processor)
{
}

GrindstoneProcessor::ParamForwardManager::~ParamForwardManager()
{
    // Removed only if added, so a graph without a clipper does not remove a listener it never
    // registered.
    if (listeningToRampage)
        getTree().removeParameterListener (rampageId, &owner);
}

void GrindstoneProcessor::ParamForwardManager::onEffectAdded (gsc::EffectBase* block)
{
    if (block == nullptr)
        return;

    const auto uid = block->getTypeUid();
    for (size_t i = 0; i < forwardedParamDescs.size(); ++i)
    {
        const auto& row = forwardedParamDescs[i];
        // A row matches only the same block type and instance number; several rows may bind to one
        // block.
        if (uid != row.blockTypeUid || block->getInstanceNumber() != row.blockInstance)
            continue;

        for (auto* p : block->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == row.blockParameterId)
            {
                getSlot ((int) i)->setTarget (ranged, row.displayName, true);
                tellHost();
                // Leaves only the parameter search; later rows are still checked against this
                // block.
                break;
            }
    }

    if (uid == gsc::MuffClipper::typeUid)
    {
        // The flag stops a second clipper from adding the listener twice.
        if (! listeningToRampage)
            getTree().addParameterListener (rampageId, &owner);
        listeningToRampage = true;
        // Pushes the block's on state at once, so the output offset matches it without waiting for
        // a change.
        owner.parameterChanged (rampageId, block->isOn() ? 1.0f : 0.0f);
    }
}

void GrindstoneProcessor::ParamForwardManager::applyRampageOffset()
{
    if (listeningToRampage)
        if (auto* slot = findParameter (rampageId))
            owner.parameterChanged (rampageId, slot->getValue() > 0.0f ? 1.0f : 0.0f);
}

void GrindstoneProcessor::ParamForwardManager::onEffectRemoved (gsc::EffectBase* block)
{
    if (block != nullptr && block->getTypeUid() == gsc::MuffClipper::typeUid && listeningToRampage)
    {
        getTree().removeParameterListener (rampageId, &owner);
        listeningToRampage = false;
    }

    // Every row is unbound whichever block leaves; the restore that follows binds them again.
    clearTargets (0, (int) forwardedParamDescs.size());
}
