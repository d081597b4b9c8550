#pragma once

#include "framework/PluginProcessor.h"

/** Korvane-Grindstone's audio processor: the framework processor with the product's hooks. */
class GrindstoneProcessor : public cmn::PluginProcessor
{
public:
    GrindstoneProcessor();
    ~GrindstoneProcessor() override;

    void prepareHook (double sampleRate, int blockSize) override;
    void releaseHook() override {}
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrindstoneProcessor)
};
