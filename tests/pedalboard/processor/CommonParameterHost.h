#pragma once

#include "framework/core/ParamIds.h"
#include "framework/audio/PluginProcessor.h"
#include "plugin_base/state/DummyProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A processor whose main tree holds the ten common parameters, for tests of the
// chain's input/output stage without the whole plug-in.
class CommonParameterHost : public kvb::DummyProcessor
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
