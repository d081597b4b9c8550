#include "product/GrindstoneProcessor.h"

GrindstoneProcessor::GrindstoneProcessor() = default;

GrindstoneProcessor::~GrindstoneProcessor()
{
    // The editor goes first, while everything it shows still exists.
    delete getActiveEditor();
}

void GrindstoneProcessor::prepareHook (double, int)
{
}

void GrindstoneProcessor::processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

juce::AudioProcessorEditor* GrindstoneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GrindstoneProcessor();
}
