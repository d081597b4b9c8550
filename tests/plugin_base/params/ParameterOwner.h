/*
 * Test helpers for parameter plumbing. ParameterOwner is a processor with no audio work; given a
 * list, it owns those parameters through an AudioProcessorValueTreeState, and it counts
 * processor-change notifications that flag parameter information. ValueRecorder listens to one
 * parameter and keeps every value and gesture it reports. runMessageLoop runs the JUCE message
 * loop and then flushes pending polled updates, so writes queued from other threads are applied
 * before a test checks them.
 */
#pragma once

#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/threads/PolledAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A processor that only owns parameters: stands in for a block or a plug-in in
// tests of parameter plumbing. Counts the host notifications it is asked to send.
class ParameterOwner : public juce::AudioProcessor,
                       private juce::AudioProcessorListener
{
public:
    // Listens to itself, so updateHostDisplay calls that flag parameter information reach
    // infoChanges.
    ParameterOwner() { addListener (this); }
    // Delegating first installs the listener; the tree moves the list's parameters into this
    // processor, leaving the list holding nulls.
    explicit ParameterOwner (kvb::ParamUtils::ParameterList list) : ParameterOwner()
    {
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (
            *this, nullptr, "Parameters",
            juce::AudioProcessorValueTreeState::ParameterLayout { std::make_move_iterator (list.begin()),
                                                                  std::make_move_iterator (list.end()) });
    }
    ~ParameterOwner() override { removeListener (this); }

    // Only valid after the list constructor; with the default one, tree is null.
    juce::RangedAudioParameter* param (const juce::String& id) { return tree->getParameter (id); }

    // Atomic so tests can read and reset it while other threads run.
    std::atomic<int> infoChanges { 0 };
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;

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

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& d) override
    {
        // Value changes and other processor changes are ignored; only information changes count.
        if (d.parameterInfoChanged)
            ++infoChanges;
    }
};

// Records what a parameter tells its listeners.
struct ValueRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so a recorder must not outlive its parameter.
    explicit ValueRecorder (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ValueRecorder() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& param;
    std::vector<float> values;
    std::vector<bool> gestures;
};

inline void runMessageLoop (int ms = 30)
{
    // Runs the loop for ms milliseconds, 30 unless given.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    // Writes from other threads wait for a poll; a loaded machine may delay its timer.
    kvb::PolledAsyncUpdater::handleAllPendingUpdates();
}
