#pragma once

#include "framework/dialogs/ISettingsDialogPanel.h"
#include "framework/dialogs/PropertiesPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** The settings dialog's "Audio" page inside a plug-in host: the latency reported to the host
    (never dragged below 64 samples) and a tail length. Message thread only. */
class DAWAudioSettingsPanel : public ISettingsDialogPanel, private juce::Value::Listener
{
public:
    static constexpr int minimumLatency = 64; // samples

    explicit DAWAudioSettingsPanel (juce::AudioProcessor& processor);
    ~DAWAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &panel; }
    void resized() override;

    juce::AudioProcessor& processor;
    juce::Value latencyValue;
    juce::Value tailValue;
    PropertiesPanel panel;
    PropertiesPanel::EditableComponent<int>* latencyRow = nullptr;
    PropertiesPanel::EditableComponent<float>* tailRow = nullptr;

private:
    void valueChanged (juce::Value&) override;
};

} // namespace cmn
