#pragma once

#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/threads/PolledAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <memory>

namespace kvb
{

/** A host-visible parameter slot that can be re-pointed at any block parameter.

    Reads are answered by the target, writes are passed to it, and changes made to the
    target elsewhere reach the host as changes of the slot.

    Threads: setTarget() and the destructor run on the message thread. getValue() and
    getDefaultValue() read values cached in the slot and never touch the target, so the
    audio thread may call them at any time. Text, name and value-for-text queries enter a
    reader guard that setTarget() drains before it lets go of the old target; a query
    that arrives while a re-pointing is under way answers as an unbound slot.
*/
class ForwardingParameter : public juce::RangedAudioParameter,
                            public ParamUtils::ModParameterMixin
{
public:
    class ForwardingAttachment;

    ForwardingParameter (const juce::ParameterID& id, juce::AudioProcessor* processor, const juce::String& defaultName);
    ~ForwardingParameter() override;

    /** Re-points the slot (message thread). The target must outlive the binding:
        unbind before the target's owner is deleted. The slot's listeners (the host and the
        editor) hear the new target's value unless the slot is quiet. */
    void setTarget (juce::RangedAudioParameter* newTarget, const juce::String& displayName, bool dontTellHost);

    /** While quiet (a state restore the host asked for), re-pointing only stores the new
        value: the host gave the state and reads the values itself. */
    void setQuiet (bool shouldBeQuiet) noexcept { quiet = shouldBeQuiet; }

    /** Tells the listeners the slot's value as a change (message thread). */
    void announceValue() { sendValueChangedMessageToListeners (getValue()); }

    /** The current target; only meaningful on the message thread. */
    juce::RangedAudioParameter* getTarget() const noexcept { return target.load(); }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    bool isModulatable() const override;
    bool isModulated() const override;
    void setModulationOffset (float offset) override;
    void updateModulation() override;

private:
    friend class ForwardingAttachment;

    // Reader guard: readers add one, the writer sets the top bit and waits for the
    // count to drain. Readers never wait; one that sees the bit backs out.
    class ReadScope
    {
    public:
        explicit ReadScope (const ForwardingParameter& p) noexcept;
        ~ReadScope();
        juce::RangedAudioParameter* target() const noexcept { return entered ? owner.target.load() : nullptr; }
        bool isEntered() const noexcept { return entered; }

    private:
        const ForwardingParameter& owner;
        bool entered = false;
    };

    void beginExclusive() noexcept;
    void endExclusive() noexcept;
    const juce::NormalisableRange<float>* internRange (const juce::NormalisableRange<float>&);
    void targetValueChanged (float newValue);

    juce::AudioProcessor* const processor;
    std::atomic<juce::RangedAudioParameter*> target { nullptr };
    std::atomic<ParamUtils::ModParameterMixin*> targetMixin { nullptr };
    std::unique_ptr<ForwardingAttachment> attachment;
    juce::SpinLock lock;
    const juce::String defaultName;
    juce::String displayName;

    std::atomic<float> cachedValue { 0.0f };
    std::atomic<bool> quiet { false };
    std::atomic<float> cachedDefault { 0.0f };
    mutable std::atomic<int> readers { 0 };

    // Copies of the ranges this slot has forwarded, kept for the slot's life so that a
    // reference handed out by getNormalisableRange() never dangles. Only distinct ranges
    // are stored, so the list stays as short as the set of targets the slot has known.
    std::deque<juce::NormalisableRange<float>> knownRanges;
    std::atomic<const juce::NormalisableRange<float>*> currentRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingParameter)
};

/** Ties one slot to one target: listens to the target and applies the host's writes. A write
    from another thread (the audio thread, under automation) raises a polled flag, so that it
    reaches the target on the message thread without posting a message. */
class ForwardingParameter::ForwardingAttachment : public juce::AudioProcessorParameter::Listener,
                                                  public PolledAsyncUpdater
{
public:
    ForwardingAttachment (juce::RangedAudioParameter& target, ForwardingParameter& slot);
    ~ForwardingAttachment() override;

    /** Stores the value to apply; applies at once on the message thread, otherwise
        on the message thread shortly after. Real-time safe off the message thread. */
    void setPendingValue (float v);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

private:
    juce::RangedAudioParameter& target;
    ForwardingParameter& slot;
    std::atomic<float> pendingValue { 0.0f };
    std::atomic<bool> applying { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingAttachment)
};

} // namespace kvb
