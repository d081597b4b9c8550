#pragma once

#include "plugin_base/state/DummyProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor that does nothing but has an editor, for tests of components
    that need only a processor's generic parts (latency, listeners, editor). */
struct MinimalProcessor : kvb::DummyProcessor
{
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
};

/** Counts the latency changes a host hears about. */
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};
