#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace cmn
{
/** The processor's MIDI side: the system's MIDI devices, the devices enabled on each of the
    plug-in's MIDI ports, and per-port collectors of the messages arriving from them. Writes the
    enabled devices into the settings file's "EnabledMidiOutputPorts" / "EnabledMidiInputPorts"
    elements when those exist, and never creates them (a settings file holding one would be
    rejected as damaged).

    In the standalone application it follows the application's audio device manager and rescans
    on its changes. The plug-in builds enable no device, so the enabled tables stay empty and
    the collector map is never written while MIDI arrives: no lock guards them.
*/
class MidiDeviceManager : public juce::ChangeListener, public juce::AsyncUpdater, public juce::MidiInputCallback
{
public:
    /** Where a scan finds the system's devices; tests replace JUCE's lists through it. */
    struct DeviceLists
    {
        std::function<juce::Array<juce::MidiDeviceInfo>()> inputs;
        std::function<juce::Array<juce::MidiDeviceInfo>()> outputs;
    };
    /** Empty functions restore JUCE's own lists. Affects managers made (or scans run) later. */
    static void setDeviceLists (DeviceLists lists);

    MidiDeviceManager();
    ~MidiDeviceManager() override;

    /** Takes the sample rate for new collectors and restarts every existing one with it. */
    void prepare (double newSampleRate);
    float getSampleRate() const noexcept { return sampleRate; }

    /** Rescans the devices (the followed device manager changed). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Writes the enabled devices into the settings. */
    void handleAsyncUpdate() override;
    /** Collects a message from an enabled input; JUCE's MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Enables a device, known by its name, on a port. Nothing in the plug-in builds calls
        these; message thread, with no MIDI arriving. */
    void enableInput (int port, juce::MidiInput* device, const juce::String& name);
    void enableOutput (int port, juce::MidiOutput* device, const juce::String& name);

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() const;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() const;
    /** The collector of a port, or null before its first message. */
    juce::MidiMessageCollector* findCollector (int port) const;
    /** The standalone application's device manager this one listens to, or null. */
    juce::AudioDeviceManager* getFollowedDeviceManager() const noexcept { return followedDeviceManager; }

private:
    void scanDevices();
    void writeSettings();

    float sampleRate = 44100.0f;
    juce::MidiBuffer midiScratch;
    std::map<int, juce::MidiBuffer> portBuffers;
    std::map<int, std::unique_ptr<juce::MidiMessageCollector>> portCollectors;
    std::map<int, juce::Array<juce::MidiInput*>> enabledInputs;
    std::map<int, juce::Array<juce::MidiOutput*>> enabledOutputs;
    mutable std::mutex deviceListLock;
    juce::Array<juce::MidiDeviceInfo> availableInputs;
    juce::Array<juce::MidiDeviceInfo> availableOutputs;
    juce::AudioDeviceManager* followedDeviceManager = nullptr;
    /** The names of the enabled devices, as they were when enabled. */
    std::map<const void*, juce::String> deviceNames;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceManager)
};

} // namespace cmn
