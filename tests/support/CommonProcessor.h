#pragma once

#include "framework/audio/PluginProcessor.h"
#include "pedalboard/processor/ProcessorParts.h"

#include <thread>

/** The framework's processor with the pedalboard's parts and no product: the common parameters
    (bypass, input mode and levels, dry/wet, oversampling) and nothing else. */
class CommonProcessor : public cmn::PluginProcessor
{
public:
    CommonProcessor() : cmn::PluginProcessor (gsc::makeProcessorParts()) {}
    void prepareHook (double, int) override {}
    void releaseHook() override {}
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::RangedAudioParameter& param (const char* id) { return *getParameterTree().getParameter (id); }

    /** Sets a parameter from another thread, as a host's automation would, and waits for it. */
    void setFromOtherThread (const char* id, float normalised)
    {
        auto& p = param (id);
        std::thread ([&p, normalised] { p.setValueNotifyingHost (normalised); }).join();
    }
};
