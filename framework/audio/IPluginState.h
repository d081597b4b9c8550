#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace kvb
{
class UIState;
}

namespace cmn
{

/** What the host stores for an instance, as the processor sees it; the pedalboard implements
    it over the graph and the preset manager.
*/
class IPluginState
{
public:
    virtual ~IPluginState() = default;

    /** The host's chunk. */
    virtual void getStateInformation (juce::MemoryBlock& destData) = 0;
    /** Anything unusable changes nothing. */
    virtual void setStateInformation (const void* data, int sizeInBytes) = 0;

    virtual void setUIProperty (const juce::Identifier& name, const juce::var& value) = 0;
    virtual kvb::UIState* getUIState() noexcept = 0;
};

} // namespace cmn
