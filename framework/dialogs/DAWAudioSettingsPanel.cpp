/*
 * Connects two editable rows to values. Latency edits come back through valueChanged and go to the
 * processor, while the tail row writes the adapter's shared tailLength directly.
 */
#include "framework/dialogs/DAWAudioSettingsPanel.h"

#include "framework/core/IAppAdapter.h"

namespace cmn
{
DAWAudioSettingsPanel::DAWAudioSettingsPanel (juce::AudioProcessor& p) : processor (p)
{
    latencyValue = processor.getLatencySamples();
    latencyValue.addListener (this);
    // referTo shares the adapter's value, so tail edits need no listener here.
    tailValue.referTo (IAppAdapter::getInstance()->tailLength);

    auto latency = std::make_unique<PropertiesPanel::EditableComponent<int>> ("Latency (samples)", latencyValue);
    auto tail = std::make_unique<PropertiesPanel::EditableComponent<float>> ("Tail length (seconds)", tailValue);
    latency->number->minimum = minimumLatency;
    latency->number->hasMinimum = true;
    // Kept as raw pointers; the panel owns the rows once they are moved into the section.
    latencyRow = latency.get();
    tailRow = tail.get();

    std::vector<std::unique_ptr<PropertiesPanelProperty>> rows;
    rows.push_back (std::move (latency));
    rows.push_back (std::move (tail));
    panel.addSection ("Audio", std::move (rows));
    addAndMakeVisible (panel);
}

DAWAudioSettingsPanel::~DAWAudioSettingsPanel()
{
    latencyValue.removeListener (this);
}

void DAWAudioSettingsPanel::valueChanged (juce::Value&)
{
    // The var is converted to int before comparing, and an unchanged latency is not set again.
    const int latency = (int) latencyValue.getValue();
    // setLatencySamples tells the host's listeners itself.
    if (latency != processor.getLatencySamples())
        processor.setLatencySamples (latency);
}

void DAWAudioSettingsPanel::resized()
{
    panel.setBounds (getLocalBounds());
}

} // namespace cmn
