#pragma once

#include "pedalboard/processor/ParamForwardManager.h"
#include "plugin_base/params/HostValueCorrector.h"
#include "product/ForwardedParamDesc.h"
#include "product/GrindstoneProcessor.h"

/** Binds the product's fourteen host parameters to their blocks' parameters through
    the forwarded-parameter table, and listens to "Rampage" while a muff clipper is
    in the graph. Message thread. */
class GrindstoneProcessor::ParamForwardManager : public gsc::ParamForwardManager
{
public:
    explicit ParamForwardManager (cmn::PluginProcessor& processor);
    ~ParamForwardManager() override;

    void onEffectAdded (gsc::EffectBase* block) override;
    void onEffectRemoved (gsc::EffectBase* block) override;

    /** Tells the processor the present "Rampage" value when a muff clipper is in the
        graph. The clipper of the first graph joins while the processor base is still
        being built, when the call cannot reach the product's handler yet. */
    void applyRampageOffset();

    /** Slot i's host id (row i of the table) with its version hint. */
    static juce::ParameterID parameterIdForSlot (int index);

private:
    cmn::PluginProcessor& owner;
    bool listeningToRampage = false;
    /** Every host parameter exists once the slots do: the main tree's and the slots. */
    kvb::HostValueCorrector hostValueCorrector { owner };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamForwardManager)
};
