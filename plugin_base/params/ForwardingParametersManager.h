#pragma once

#include "plugin_base/params/ForwardingParameter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kvb
{

/** Owns the host's forwarding slots in a parameter tree of their own ("fwd_params")
    and re-points them. The processor owns the slot objects; the manager points at
    them. Runs on the message thread.
*/
class ForwardingParametersManager
{
public:
    using IdMaker = std::function<juce::ParameterID (int)>;

    /** Creates N slots named "Unused" and builds the forwarding tree over the
        processor, which appends the slots to its parameters. */
    ForwardingParametersManager (juce::AudioProcessor& processor, int numSlots, const IdMaker& idMaker);
    virtual ~ForwardingParametersManager();

    juce::AudioProcessorValueTreeState& getTree() noexcept { return *tree; }
    int getNumSlots() const noexcept { return (int) slots.size(); }
    ForwardingParameter* getSlot (int index) const noexcept;

    /** The first slot whose id equals the given one, or null. */
    ForwardingParameter* findParameter (const juce::String& parameterId) const;

    /** Unbinds slots start..end-1 (clamped to the slot list), then tells the host once. */
    void clearTargets (int start, int end);

    /** Binds slot i (start <= i < end) to params[i - base] when that is a ranged
        parameter, named "<blockName>: <parameter name>"; otherwise unbinds it.
        Tells the host once at the end. */
    void attachEffectParameters (int start, int end,
                                 const juce::Array<juce::AudioProcessorParameter*>& params,
                                 const juce::String& blockName, int base);

    /** Asks the processor to tell the host that parameter information changed,
        unless host notifications are suspended. */
    void tellHost();

    /** While suspended (a graph restore re-points many slots), tellHost does nothing;
        the restore tells the host once at its end. */
    void setHostNotificationsSuspended (bool shouldSuspend) noexcept { hostNotificationsSuspended = shouldSuspend; }
    bool areHostNotificationsSuspended() const noexcept { return hostNotificationsSuspended; }

    /** Brackets a state restore (any thread; the re-pointing itself runs on the message
        thread). Meanwhile the slots are quiet and tellHost does nothing; at the end the host is
        told of the slots' names only when one changed, and an open editor hears the slots
        whose value changed (the host hears those too: JUCE has no channel to the editor
        alone). A restore with no editor open thus tells the host nothing. */
    void beginQuietRestore();
    void endQuietRestore (bool editorIsOpen);

protected:
    std::vector<ForwardingParameter*> slots;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    juce::AudioProcessor* processor;
    bool hostNotificationsSuspended = false;

private:
    std::atomic<int> quietDepth { 0 };
    std::vector<float> valuesBeforeQuiet;
    juce::StringArray namesBeforeQuiet;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingParametersManager)
};

} // namespace kvb
