#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <memory>

namespace cmn
{
/** The processor's MIDI side: per-port message collectors fed by enabled MIDI inputs. The
    plug-in builds enable no device, so the collector list normally stays empty. */
class MidiDeviceManager
{
public:
    MidiDeviceManager();
    ~MidiDeviceManager();

    /** Takes the sample rate for new collectors and restarts every existing one with it. */
    void prepare (double newSampleRate);

    float getSampleRate() const noexcept { return sampleRate; }

    /** The collector of a port, made on first use. Message thread. */
    juce::MidiMessageCollector& getCollector (int port);

private:
    float sampleRate = 44100.0f;
    juce::MidiBuffer midiScratch;
    std::map<int, std::unique_ptr<juce::MidiMessageCollector>> portCollectors;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceManager)
};

} // namespace cmn
