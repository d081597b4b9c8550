/*
 * Gives a graph node a juce::AudioProcessor base by answering every pure virtual of the JUCE
 * interface with neutral values. It reports no MIDI, no editor, no programs, no tail and no bypass
 * parameter, and its state calls neither write nor read anything. The only stored value is the
 * name passed to the constructor, which getName returns unchanged. Everything else here is fixed.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gsc
{

/** Answers the operations every juce::AudioProcessor must implement, so that a
    graph node can own a parameter tree. Nodes are never hosted: all JUCE entry
    points do nothing. */
class JuceProcWrapper : public juce::AudioProcessor
{
public:
    explicit JuceProcWrapper (const juce::String& nodeName) : name (nodeName) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    // Zero programs are reported, yet getCurrentProgram still answers 0 and the program setters
    // ignore their arguments.
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Leaves the block empty, so a state query made through the JUCE interface on a node yields no
    // data.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::String name;
};

} // namespace gsc
