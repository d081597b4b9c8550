#pragma once

#include "plugin_base/threads/PolledAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace kvb
{

/** Tells the host the value a parameter kept when the host wrote one outside 0..1 (or not a
    number). A VST2 host reads values back from the plug-in; a VST3 host keeps its own record of
    what it wrote, which would go on saying inf or -1. Most parameters clamp what they are given;
    one that kept the value as it came (JUCE's switch does) is set to the clamped value (or its
    default, for a value that is not a number) before the host is told. A write
    seen by the parameter's listeners (on any thread, the audio thread included) only raises
    that parameter's preallocated flag; the message thread then sends the kept value, which
    JUCE's wrappers pass to the host as an edit. */
class HostValueCorrector : private juce::AudioProcessorParameter::Listener,
                           private PolledAsyncUpdater
{
public:
    /** Listens to every parameter the processor has now. */
    explicit HostValueCorrector (juce::AudioProcessor& processor);
    ~HostValueCorrector() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> outOfRange;

    JUCE_DECLARE_NON_COPYABLE (HostValueCorrector)
};

} // namespace kvb
