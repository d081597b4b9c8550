#pragma once

#include "framework/dialogs/DeviceManagerLevelMeter.h"
#include "framework/dialogs/ISettingsDialogPanel.h"
#include "framework/dialogs/PropertiesPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace cmn
{
/** The settings dialog's "Audio" page in the standalone application: device type, sample rate,
    buffer size, output and input device with their channels, a test sound and a level meter per
    direction. Edits a pending setup and hands it to the device manager after every change; a
    refused setup is reported in a message box as well as on standard error. Message thread. */
class StandaloneAudioSettingsPanel : public ISettingsDialogPanel,
                                     private juce::ChangeListener,
                                     private juce::Value::Listener
{
public:
    /** Channels listed before "Show more ..." when fewer are asked for. */
    static constexpr int channelsShownFirst = 9;
    static constexpr int meterWidth = 60;
    static constexpr int meterHeight = 6;
    static constexpr int meterTop = 12;

    /** Shows a refused setup's error text to the user; the page passes itself. By default a
        message box ("Okay") in the editor around the page, or its top-level component. */
    static std::function<void (juce::Component& page, const juce::String& error)> showSetupError;

    explicit StandaloneAudioSettingsPanel (juce::AudioDeviceManager& deviceManager);
    ~StandaloneAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &panel; }

    void rebuildProperties();
    void applySetup();

    void resized() override;

    juce::AudioDeviceManager* deviceManager;
    DeviceManagerLevelMeter inputMeter, outputMeter;
    juce::Component::SafePointer<juce::Component> outputDeviceRow, inputDeviceRow;
    juce::AudioDeviceManager::AudioDeviceSetup pendingSetup;
    PropertiesPanel panel;
    bool moreInputsShown = false, moreOutputsShown = false;
    juce::Value showAllRates;
    const juce::StringArray standardBufferSizes { "16", "32", "64", "128", "256", "512", "1024", "2048" };
    const juce::StringArray standardSampleRates { "44100", "48000", "88200", "96000", "176400", "192000" };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    /** Rebuilds later: for rows whose own click asks for it. */
    void postRebuild();
    void addChannelRows (std::vector<std::unique_ptr<class PropertiesPanelProperty>>& rows, bool isInput);
    void placeMeters();

    std::shared_ptr<class SettingsFile> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneAudioSettingsPanel)
};

} // namespace cmn
