/*
 * Keeps one MIDI message collector per port number, each created lazily and reset to the current
 * sample rate, so collectors made before or after prepare share the same rate.
 */
#include "framework/MidiDeviceManager.h"

namespace cmn
{
MidiDeviceManager::MidiDeviceManager()
{
    midiScratch.ensureSize (2048);
}

MidiDeviceManager::~MidiDeviceManager() = default;

void MidiDeviceManager::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);
    for (auto& [port, collector] : portCollectors)
        collector->reset (sampleRate);
}

juce::MidiMessageCollector& MidiDeviceManager::getCollector (int port)
{
    auto& collector = portCollectors[port];
    if (collector == nullptr)
    {
        collector = std::make_unique<juce::MidiMessageCollector>();
        collector->reset (sampleRate);
    }
    return *collector;
}

} // namespace cmn
