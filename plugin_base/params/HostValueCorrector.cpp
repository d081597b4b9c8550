#include "plugin_base/params/HostValueCorrector.h"

#include <cmath>

namespace kvb
{

HostValueCorrector::HostValueCorrector (juce::AudioProcessor& processor)
    : parameters (processor.getParameters()),
      outOfRange (std::make_unique<std::atomic<bool>[]> ((size_t) juce::jmax (1, parameters.size())))
{
    for (auto* p : parameters)
        p->addListener (this);
}

HostValueCorrector::~HostValueCorrector()
{
    cancelPendingUpdate();
    for (auto* p : parameters)
        p->removeListener (this);
}

void HostValueCorrector::parameterValueChanged (int parameterIndex, float newValue)
{
    // Any thread: a flag and a trigger, nothing that blocks or allocates.
    if (newValue >= 0.0f && newValue <= 1.0f)
        return;
    if (juce::isPositiveAndBelow (parameterIndex, parameters.size()))
    {
        outOfRange[(size_t) parameterIndex].store (true, std::memory_order_release);
        triggerAsyncUpdate();
    }
}

void HostValueCorrector::handleAsyncUpdate()
{
    for (int i = 0; i < parameters.size(); ++i)
        if (outOfRange[(size_t) i].exchange (false, std::memory_order_acq_rel))
        {
            auto* p = parameters.getUnchecked (i);
            const auto kept = p->getValue();
            const bool keptInRange = kept >= 0.0f && kept <= 1.0f;
            const auto corrected = keptInRange ? kept : (std::isfinite (kept) ? juce::jlimit (0.0f, 1.0f, kept) : p->getDefaultValue());
            // JUCE's switch keeps the value it was given as it came, and a VST2 host reads it
            // back so: it is set to the corrected one too.
            if (! keptInRange)
                p->setValue (corrected);
            p->sendValueChangedMessageToListeners (corrected);
        }
}

} // namespace kvb
