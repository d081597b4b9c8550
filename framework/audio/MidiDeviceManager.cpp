/*
 * Tracks the system's MIDI devices, the devices enabled on each plug-in port, and a message
 * collector per port that is made on first use. Scans run at construction and whenever the
 * followed standalone device manager broadcasts a change, and one mutex guards both device lists
 * while they are replaced or copied. An incoming message goes to the collector of the first port
 * whose enabled list holds its source. The enabled tables are written back into existing settings
 * elements on an async update and at destruction.
 */
#include "framework/audio/MidiDeviceManager.h"

#include "framework/core/IAppAdapter.h"
#include "framework/resources/SettingsFile.h"

namespace cmn
{
namespace
{
// Bytes reserved at construction in the scratch buffer and in port 0's buffer.
constexpr int reservedMidiBytes = 2048;

// A function-local static: one set of list sources, built on first use, shared by every manager.
MidiDeviceManager::DeviceLists& deviceLists()
{
    static MidiDeviceManager::DeviceLists lists;
    return lists;
}

/** Rewrites one settings element from a port table; an absent element is left absent. */
template <typename Device>
void writePorts (juce::ValueTree& root, const char* elementName,
                 const std::map<int, juce::Array<Device*>>& table, const std::map<const void*, juce::String>& names)
{
    auto element = root.getChildWithName (elementName);
    if (! element.isValid())
        return;
    // Every child is replaced, so a device that is no longer enabled leaves the file; a device on
    // two ports gets two MidiPort nodes.
    element.removeAllChildren (nullptr);
    for (const auto& [port, devices] : table)
    {
        if (port < 0)
            continue;
        for (auto* device : devices)
        {
            juce::ValueTree node ("MidiPort");
            const auto name = names.find (device);
            // A device enabled without a recorded name is written with an empty Name.
            node.setProperty ("Name", name != names.end() ? name->second : juce::String(), nullptr);
            node.setProperty ("Port", port, nullptr);
            element.appendChild (node, nullptr);
        }
    }
}
} // namespace

void MidiDeviceManager::setDeviceLists (DeviceLists lists)
{
    deviceLists() = std::move (lists);
}

MidiDeviceManager::MidiDeviceManager()
{
    // Non-null only where the application has a device manager; the destructor removes the
    // listener again.
    if (auto* devices = IAppAdapter::getInstance()->standaloneDeviceManager)
    {
        followedDeviceManager = devices;
        devices->addChangeListener (this);
    }
    scanDevices();
    // With space reserved ahead, later additions up to that size need no allocation.
    midiScratch.ensureSize (reservedMidiBytes);
    portBuffers[0].ensureSize (reservedMidiBytes);
}

MidiDeviceManager::~MidiDeviceManager()
{
    writeSettings();
    if (followedDeviceManager != nullptr)
        followedDeviceManager->removeChangeListener (this);
    // Cancelled so that a queued handleAsyncUpdate cannot run on the destroyed object; the
    // settings were written just above.
    cancelPendingUpdate();
}

void MidiDeviceManager::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);
    for (auto& [port, collector] : portCollectors)
        collector->reset (sampleRate);
}

void MidiDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    scanDevices();
}

void MidiDeviceManager::handleAsyncUpdate()
{
    writeSettings();
}

void MidiDeviceManager::scanDevices()
{
    const auto& lists = deviceLists();
    std::lock_guard<std::mutex> guard (deviceListLock);
    // An empty replacement function falls back to JUCE's own device list.
    availableInputs = lists.inputs ? lists.inputs() : juce::MidiInput::getAvailableDevices();
    availableOutputs = lists.outputs ? lists.outputs() : juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableInputs() const
{
    std::lock_guard<std::mutex> guard (deviceListLock);
    return availableInputs;
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableOutputs() const
{
    std::lock_guard<std::mutex> guard (deviceListLock);
    return availableOutputs;
}

void MidiDeviceManager::writeSettings()
{
    auto settings = SettingsFile::getInstance();
    auto& root = settings->getTree();
    writePorts (root, "EnabledMidiOutputPorts", enabledOutputs, deviceNames);
    writePorts (root, "EnabledMidiInputPorts", enabledInputs, deviceNames);
}

void MidiDeviceManager::enableInput (int port, juce::MidiInput* device, const juce::String& name)
{
    // Adding a device to the same port twice keeps one entry; its name, keyed by the device
    // pointer, is overwritten each time.
    enabledInputs[port].addIfNotAlreadyThere (device);
    deviceNames[device] = name;
}

void MidiDeviceManager::enableOutput (int port, juce::MidiOutput* device, const juce::String& name)
{
    enabledOutputs[port].addIfNotAlreadyThere (device);
    deviceNames[device] = name;
}

juce::MidiMessageCollector* MidiDeviceManager::findCollector (int port) const
{
    const auto found = portCollectors.find (port);
    return found == portCollectors.end() ? nullptr : found->second.get();
}

void MidiDeviceManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // std::map visits ports in ascending order, so a device enabled on ports 1 and 3 feeds only
    // port 1's collector.
    for (const auto& [port, devices] : enabledInputs)
    {
        if (! devices.contains (source))
            continue;
        auto& collector = portCollectors[port];
        if (collector == nullptr)
        {
            // Made with the last prepared rate; a later prepare resets it to the new one.
            collector = std::make_unique<juce::MidiMessageCollector>();
            collector->reset (sampleRate);
        }
        collector->addMessageToQueue (message);
        return;
    }
}

} // namespace cmn
