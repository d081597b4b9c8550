/*
 * Creates the host-facing slots and re-points them. The constructor puts one slot per index into a
 * separate value tree and keeps raw pointers, while the processor owns the slots. clearTargets and
 * attachEffectParameters re-point a clamped range of slots without telling the host, then call
 * tellHost once. beginQuietRestore and endQuietRestore nest: the outermost begin snapshots every
 * slot's value and name, and the outermost end compares against that snapshot.
 */
#include "plugin_base/params/ForwardingParametersManager.h"

namespace kvb
{

ForwardingParametersManager::ForwardingParametersManager (juce::AudioProcessor& p, int numSlots, const IdMaker& idMaker)
    : processor (&p)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < numSlots; ++i)
    {
        // The raw pointer is taken before the unique_ptr is moved into the layout.
        auto slot = std::make_unique<ForwardingParameter> (idMaker (i), processor, "Unused");
        slots.push_back (slot.get());
        layout.add (std::move (slot));
    }
    tree = std::make_unique<juce::AudioProcessorValueTreeState> (p, nullptr, "fwd_params", std::move (layout));
}

ForwardingParametersManager::~ForwardingParametersManager()
{
    // Unbinding first makes each slot drop its listener on its target before the tree is
    // destroyed.
    clearTargets (0, getNumSlots());
    tree.reset();
}

ForwardingParameter* ForwardingParametersManager::getSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumSlots()) ? slots[(size_t) index] : nullptr;
}

ForwardingParameter* ForwardingParametersManager::findParameter (const juce::String& parameterId) const
{
    for (auto* s : slots)
        if (s->getParameterID() == parameterId)
            return s;
    return nullptr;
}

void ForwardingParametersManager::beginQuietRestore()
{
    // Only the outermost begin takes the snapshot. For example, two begins need two ends before
    // anything is announced.
    if (quietDepth++ > 0)
        return;
    valuesBeforeQuiet.clear();
    namesBeforeQuiet.clear();
    for (auto* s : slots)
    {
        valuesBeforeQuiet.push_back (s->getValue());
        namesBeforeQuiet.add (s->getName (1024));
        s->setQuiet (true);
    }
}

void ForwardingParametersManager::endQuietRestore (bool editorIsOpen)
{
    // An end with no matching begin is ignored, so the depth never goes below zero.
    if (quietDepth == 0 || --quietDepth > 0)
        return;

    bool namesChanged = false;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto* s = slots[i];
        s->setQuiet (false);
        // Any name that differs from the snapshot leads to a single host notification after the
        // loop.
        namesChanged = namesChanged || s->getName (1024) != namesBeforeQuiet[(int) i];
        if (editorIsOpen && i < valuesBeforeQuiet.size() && ! juce::approximatelyEqual (s->getValue(), valuesBeforeQuiet[i]))
            s->announceValue();
    }
    if (namesChanged)
        tellHost();
}

void ForwardingParametersManager::tellHost()
{
    if (processor != nullptr && ! hostNotificationsSuspended && quietDepth == 0)
        processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

void ForwardingParametersManager::clearTargets (int start, int end)
{
    start = juce::jlimit (0, getNumSlots(), start);
    // The end is clamped to at least start, so a reversed range such as (5, 2) re-points nothing
    // but still calls tellHost.
    end = juce::jlimit (start, getNumSlots(), end);
    for (int i = start; i < end; ++i)
        slots[(size_t) i]->setTarget (nullptr, {}, true);
    tellHost();
}

void ForwardingParametersManager::attachEffectParameters (int start, int end,
                                                          const juce::Array<juce::AudioProcessorParameter*>& params,
                                                          const juce::String& blockName, int base)
{
    start = juce::jlimit (0, getNumSlots(), start);
    end = juce::jlimit (start, getNumSlots(), end);
    for (int i = start; i < end; ++i)
    {
        // pos indexes into params. For example, start 8 with base 8 binds slot 8 to params[0].
        const auto pos = i - base;
        // Slots past the end of params keep their current target rather than being unbound.
        if (! juce::isPositiveAndBelow (pos, params.size()))
            continue;

        // A parameter that is not a ranged parameter leaves the slot unbound.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[pos]))
            slots[(size_t) i]->setTarget (ranged, blockName + ": " + ranged->getName (1024), true);
        else
            slots[(size_t) i]->setTarget (nullptr, {}, true);
    }
    tellHost();
}

} // namespace kvb
