#include "plugin_base/params/ForwardingParameter.h"

#include "plugin_base/io/NumberText.h"
#include "plugin_base/params/FloatParameter.h"

#include <cmath>
#include <thread>

namespace kvb
{

namespace
{
constexpr int writerBit = 1 << 30;

const juce::NormalisableRange<float>& unboundRange()
{
    static const juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.01f, 1.0f };
    return range;
}

bool sameRange (const juce::NormalisableRange<float>& a, const juce::NormalisableRange<float>& b)
{
    return a.start == b.start && a.end == b.end && a.interval == b.interval && a.skew == b.skew
           && a.symmetricSkew == b.symmetricSkew;
}

void tellHostParameterInfoChanged (juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}
} // namespace

//==============================================================================
ForwardingParameter::ReadScope::ReadScope (const ForwardingParameter& p) noexcept : owner (p)
{
    if ((owner.readers.fetch_add (1) & writerBit) == 0)
        entered = true;
    else
        owner.readers.fetch_sub (1);
}

ForwardingParameter::ReadScope::~ReadScope()
{
    if (entered)
        owner.readers.fetch_sub (1);
}

void ForwardingParameter::beginExclusive() noexcept
{
    readers.fetch_or (writerBit);
    while ((readers.load() & ~writerBit) != 0)
        std::this_thread::yield();
}

void ForwardingParameter::endExclusive() noexcept
{
    readers.fetch_and (~writerBit);
}

//==============================================================================
ForwardingParameter::ForwardingParameter (const juce::ParameterID& id,
                                          juce::AudioProcessor* p,
                                          const juce::String& defaultNameToUse)
    : juce::RangedAudioParameter (id, defaultNameToUse),
      processor (p),
      defaultName (defaultNameToUse),
      currentRange (&unboundRange())
{
}

ForwardingParameter::~ForwardingParameter()
{
    attachment.reset();
}

const juce::NormalisableRange<float>* ForwardingParameter::internRange (const juce::NormalisableRange<float>& r)
{
    for (auto& known : knownRanges)
        if (sameRange (known, r))
            return &known;

    knownRanges.push_back (r);
    return &knownRanges.back();
}

void ForwardingParameter::setTarget (juce::RangedAudioParameter* newTarget,
                                     const juce::String& newDisplayName,
                                     bool dontTellHost)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::SpinLock::ScopedLockType sl (lock);

    // The range copy may allocate, so make it before readers are held off.
    const auto* newRange = newTarget != nullptr ? internRange (newTarget->getNormalisableRange()) : &unboundRange();

    beginExclusive();
    attachment.reset();
    target.store (newTarget);
    targetMixin.store (dynamic_cast<ParamUtils::ModParameterMixin*> (newTarget));
    displayName = newDisplayName;
    currentRange.store (newRange);
    cachedValue.store (newTarget != nullptr ? newTarget->getValue() : 0.0f);
    cachedDefault.store (newTarget != nullptr ? newTarget->getDefaultValue() : 0.0f);
    endExclusive();

    if (! dontTellHost)
        tellHostParameterInfoChanged (processor);

    if (newTarget != nullptr)
    {
        // setValue() finds the lock taken and ignores the value; only the notification
        // goes out, so the host learns the new target's value.
        if (! quiet.load())
            setValueNotifyingHost (newTarget->getValue());
        attachment = std::make_unique<ForwardingAttachment> (*newTarget, *this);
    }
}

float ForwardingParameter::getValue() const
{
    return cachedValue.load (std::memory_order_relaxed);
}

float ForwardingParameter::getDefaultValue() const
{
    return cachedDefault.load (std::memory_order_relaxed);
}

void ForwardingParameter::setValue (float newValue)
{
    // Never blocks: a write that meets a re-pointing is dropped.
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (! sl.isLocked())
        return;

    auto* t = target.load();
    if (t == nullptr || attachment == nullptr || ! std::isfinite (newValue))
        return;

    // The value as the target will hold it (snapped to its steps, a choice to its index),
    // so the slot never reports what the target cannot take.
    const auto value = t->convertTo0to1 (t->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newValue)));

    // Compared with the slot's own value, which includes a write still on its way to the
    // target: the latest write must win even when it equals the target's old value.
    if (juce::approximatelyEqual (value, cachedValue.load (std::memory_order_relaxed)))
        return;

    cachedValue.store (value, std::memory_order_relaxed);
    attachment->setPendingValue (value);
}

juce::String ForwardingParameter::getName (int maximumStringLength) const
{
    const ReadScope scope (*this);
    if (scope.isEntered())
    {
        if (displayName.isNotEmpty())
            return displayName;
        if (auto* t = scope.target())
            return t->getName (maximumStringLength);
    }
    return defaultName;
}

namespace
{
/** A choice whose entries have no names (the pedal's internal switches): the host is shown
    and may type the entry's number, counted from 1, instead of a bare 0..1 value. */
const juce::AudioParameterChoice* unnamedChoice (const juce::RangedAudioParameter* t)
{
    auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (t);
    if (choice == nullptr)
        return nullptr;
    for (const auto& name : choice->choices)
        if (name.trim().isNotEmpty())
            return nullptr;
    return choice;
}
} // namespace

juce::String ForwardingParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const ReadScope scope (*this);
    auto* t = scope.target();
    if (t == nullptr)
        return {};
    if (unnamedChoice (t) != nullptr)
        return juce::String (juce::roundToInt (t->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue))) + 1);
    return t->getText (normalisedValue, maximumStringLength);
}

float ForwardingParameter::getValueForText (const juce::String& text) const
{
    const ReadScope scope (*this);
    auto* t = scope.target();
    if (t == nullptr)
        return 0.0f;
    if (auto* choice = unnamedChoice (t))
    {
        // The entry's number, as getText shows it; text without one leaves the slot as it is.
        const auto number = NumberText::parseLeading (text);
        if (! number.has_value())
            return cachedValue.load (std::memory_order_relaxed);
        const auto last = (double) (choice->choices.size() - 1);
        return t->convertTo0to1 ((float) juce::jlimit (0.0, last, std::trunc (*number) - 1.0));
    }
    // The slot's own value when the text is refused: a write to the target may still be on its way.
    if (auto* number = dynamic_cast<const FloatParameter*> (t))
        return number->readValue (text).value_or (cachedValue.load (std::memory_order_relaxed));
    return t->getValueForText (text);
}

const juce::NormalisableRange<float>& ForwardingParameter::getNormalisableRange() const
{
    return *currentRange.load();
}

bool ForwardingParameter::isModulatable() const
{
    const ReadScope scope (*this);
    auto* m = scope.isEntered() ? targetMixin.load() : nullptr;
    return m != nullptr && m->isModulatable();
}

bool ForwardingParameter::isModulated() const
{
    const ReadScope scope (*this);
    auto* m = scope.isEntered() ? targetMixin.load() : nullptr;
    return m != nullptr && m->isModulated();
}

void ForwardingParameter::setModulationOffset (float offset)
{
    const ReadScope scope (*this);
    if (auto* m = scope.isEntered() ? targetMixin.load() : nullptr)
        m->setModulationOffset (offset);
}

void ForwardingParameter::updateModulation()
{
    const ReadScope scope (*this);
    if (auto* m = scope.isEntered() ? targetMixin.load() : nullptr)
        m->updateModulation();
}

void ForwardingParameter::targetValueChanged (float newValue)
{
    cachedValue.store (newValue, std::memory_order_relaxed);
    sendValueChangedMessageToListeners (newValue);
}

//==============================================================================
ForwardingParameter::ForwardingAttachment::ForwardingAttachment (juce::RangedAudioParameter& t, ForwardingParameter& s)
    : target (t), slot (s)
{
    target.addListener (this);
}

ForwardingParameter::ForwardingAttachment::~ForwardingAttachment()
{
    target.removeListener (this);
    cancelPendingUpdate();
}

void ForwardingParameter::ForwardingAttachment::setPendingValue (float v)
{
    pendingValue.store (v);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ForwardingParameter::ForwardingAttachment::handleAsyncUpdate()
{
    const auto wasApplying = applying.exchange (true);
    target.setValueNotifyingHost (pendingValue.load());
    applying.store (wasApplying);
}

void ForwardingParameter::ForwardingAttachment::parameterValueChanged (int, float newValue)
{
    // A value the attachment writes itself is already the slot's; echoing it would
    // send the host its own automation back. The slot still takes it quietly unless a
    // newer write is waiting, so a change made to the target meanwhile cannot leave
    // the slot reporting a value the target no longer has.
    if (! applying.load())
        slot.targetValueChanged (newValue);
    else if (juce::approximatelyEqual (pendingValue.load(), newValue))
        slot.cachedValue.store (newValue, std::memory_order_relaxed);
}

void ForwardingParameter::ForwardingAttachment::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting)
        slot.beginChangeGesture();
    else
        slot.endChangeGesture();
}

} // namespace kvb
