#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace cmn
{
/** Holds the plug-in's message-manager lock while a host thread builds or tears down a
    processor, where that matters: JUCE's VST3 client on Linux runs a message thread of its own,
    and the host creates and deletes instances on a thread of its own meanwhile. The objects
    every instance shares (the settings file, the shared poll) belong to that message thread,
    and its queued work (the settings file's save) would otherwise run beside the new
    instance's writes. JUCE's wrapper takes the same lock itself while it initialises the
    instance right after and while it deletes the editor.

    On the message thread, in the standalone and in a VST2 (whose host drives the event loop on
    its own thread) it holds nothing. */
class HostThreadLock
{
public:
    explicit HostThreadLock (juce::AudioProcessor::WrapperType wrapper);

    bool isHeld() const noexcept { return lock.has_value(); }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (HostThreadLock)
};

} // namespace cmn
