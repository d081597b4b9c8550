#pragma once

#include "framework/ParamIds.h"
#include "framework/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A processor whose main tree holds the ten common parameters, for tests of the
// chain's input/output stage without the whole plug-in.
class CommonParameterHost : public juce::AudioProcessor
{
public:
    CommonParameterHost() : tree (*this, &undo, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        kvb::ParamUtils::ParameterList list;
        cmn::PluginProcessor::createParameters (list);
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    // Sets a parameter in its own units (choice index, fader position, proportion).
    void set (const juce::String& id, float value)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    static float zeroDbPosition() { return std::exp (-0.3f); }

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState tree;
};

// A raised-cosine pulse of 33 samples centred on sample 116 of a signal: band-limited,
// so the minimum-phase filters delay it by exactly their reported latency.
inline float pulseAt (int n)
{
    const int t = n - 100;
    return (t >= 0 && t <= 32) ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) t / 32.0f) : 0.0f;
}
constexpr int pulseCentre = 116;
