/*
 * Builds the creator callbacks through which the processor makes the pedal board's parts, and
 * downcasts the parts it holds by interface back to their concrete types. Every creator but the
 * chain's dereferences p.getEffectsChain(), and the state creator also dereferences
 * p.getPresetManager(). The processor must therefore run the chain creator first and the state
 * creator last.
 */
#include "pedalboard/processor/ProcessorParts.h"

#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/graph/OversamplingBank.h"
#include "pedalboard/processor/ParamForwardManager.h"
#include "pedalboard/processor/PluginState.h"
#include "pedalboard/presets/PresetManager.h"

namespace gsc
{

cmn::PluginProcessor::PartCreators makeProcessorParts (cmn::PluginProcessor::ForwardingManagerCreator forwarding)
{
    cmn::PluginProcessor::PartCreators creators;

    creators.effectsChain = [] (cmn::PluginProcessor& p) -> std::unique_ptr<cmn::IEffectsChain> {
        // The chain reports each latency change straight to the processor through this callback,
        // which holds a reference to the processor.
        return std::make_unique<EffectsChain> (p.getParameterTree(),
                                               [&p] (int latency) { p.onChainLatencyChanged (latency); });
    };

    if (forwarding)
        creators.forwardingManager = std::move (forwarding);
    else
        creators.forwardingManager = [] (cmn::PluginProcessor& p) -> std::unique_ptr<kvb::ForwardingParametersManager> {
            // Without a supplied creator, the 500 and the default id function go unchanged to
            // ParamForwardManager over the already built chain.
            return std::make_unique<ParamForwardManager> (p, *p.getEffectsChain(), 500, &ParamForwardManager::defaultParameterId);
        };

    creators.presetManager = [] (cmn::PluginProcessor& p) -> std::unique_ptr<kvb::PresetManager> {
        auto& chain = *p.getEffectsChain();
        auto manager = std::make_unique<PresetManager> (chain, p.getParameterTree());
        // Both closures hold the manager's raw pointer, so the chain may call them only while the
        // returned manager lives.
        chain.setPresetLink ({ [pm = manager.get()] { return pm->isDirty(); },
                               [pm = manager.get()] (bool dirty) { pm->setDirty (dirty); } });
        return manager;
    };

    creators.pluginState = [] (cmn::PluginProcessor& p) -> std::unique_ptr<cmn::IPluginState> {
        return std::make_unique<PluginState> (p.getParameterTree(), *p.getEffectsChain(), *p.getPresetManager());
    };
    return creators;
}

} // namespace gsc

// The processor owns these parts by interface; their concrete types are known here.
gsc::EffectsChain* cmn::PluginProcessor::getEffectsChain() const noexcept
{
    // This is valid only when effectsChain was made by the creator above; any other IEffectsChain
    // would make the downcast undefined.
    return static_cast<gsc::EffectsChain*> (effectsChain.get());
}

gsc::PluginState* cmn::PluginProcessor::getPluginState() const noexcept
{
    return static_cast<gsc::PluginState*> (pluginState.get());
}

void cmn::PluginProcessor::addOversamplingParameters (kvb::ParamUtils::ParameterList& layout)
{
    gsc::OversamplingBank::addParameters (layout, { 0, 1, 2, 3, 4 }, { 0, 1 }, true, "os");
}
