#include "framework/audio/HostThreadLock.h"

namespace cmn
{
HostThreadLock::HostThreadLock (juce::AudioProcessor::WrapperType wrapper)
{
    if (wrapper != juce::AudioProcessor::wrapperType_VST3)
        return;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;
    lock.emplace();
    // A message thread that no longer takes messages gives no lock: there is nothing to race.
    if (! lock->lockWasGained())
        lock.reset();
}

} // namespace cmn
