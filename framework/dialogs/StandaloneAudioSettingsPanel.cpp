/*
 * Shows and edits the standalone application's audio device setup as rows in a properties panel.
 * Every row changes a pending copy of the device manager's setup and then applies that copy whole;
 * a refused setup is written to the error stream and passed to the replaceable showSetupError
 * hook. All rows are rebuilt when the device manager broadcasts, when the show-all-rates setting
 * changes, or when a row posts a rebuild, and the scroll position is kept across the rebuild. The
 * level meters are placed over the Output and Input sections after each rebuild.
 */
#include "framework/dialogs/StandaloneAudioSettingsPanel.h"

#include "framework/dialogs/CallbackComboProperty.h"
#include "framework/dialogs/CallbackComboPropertyWithTestButton.h"
#include "framework/dialogs/ChannelToggleProperty.h"
#include "framework/core/IDialogHost.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/resources/SettingsFile.h"
#include "plugin_base/io/ReadableText.h"

#include <iostream>

namespace cmn
{
// The message goes to the enclosing dialog host's editor, or failing that to the top-level
// component. Nothing is shown when the page itself is the top level.
std::function<void (juce::Component&, const juce::String&)> StandaloneAudioSettingsPanel::showSetupError =
    [] (juce::Component& page, const juce::String& error)
{
    juce::Component* parent = nullptr;
    if (auto* host = page.findParentComponentOfClass<IDialogHost>())
        parent = &host->getDialogHostEditor();
    if (parent == nullptr)
        parent = page.getTopLevelComponent();
    if (parent != &page)
        FullClientDialog::showMessage (parent, error, nullptr, "Okay");
};

namespace
{
juce::String rateText (double rate)
{
    // Both the shown texts and the lookups in the standard list come from this one function, so
    // they compare alike.
    return juce::String (rate, 0);
}

int highestBit (const juce::BigInteger& bits)
{
    // Returns -1 when no bit is set, so an empty channel set never counts as above 8.
    return bits.getHighestBit();
}
} // namespace

StandaloneAudioSettingsPanel::StandaloneAudioSettingsPanel (juce::AudioDeviceManager& devices)
    : deviceManager (&devices), inputMeter (devices.getInputLevelGetter()),
      outputMeter (devices.getOutputLevelGetter()), settings (SettingsFile::getInstance())
{
    deviceManager->addChangeListener (this);
    addAndMakeVisible (panel);

    // The pending setup starts from the one the device manager is using now.
    pendingSetup = deviceManager->getAudioDeviceSetup();
    rebuildProperties();
    // A list starts expanded when an enabled channel has an index above 8 at open.
    moreInputsShown = highestBit (pendingSetup.inputChannels) > 8;
    moreOutputsShown = highestBit (pendingSetup.outputChannels) > 8;

    // Taking the reference tells the listener at once: the rows are built again with the flags.
    showAllRates.addListener (this);
    showAllRates.referTo (settings->getTree().getPropertyAsValue ("show_all_audio_device_rates", nullptr));
}

StandaloneAudioSettingsPanel::~StandaloneAudioSettingsPanel()
{
    showAllRates.removeListener (this);
    deviceManager->removeChangeListener (this);
}

void StandaloneAudioSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildProperties();
}

void StandaloneAudioSettingsPanel::valueChanged (juce::Value&)
{
    rebuildProperties();
}

void StandaloneAudioSettingsPanel::postRebuild()
{
    // Calling panel.clear() inside a row's own handler would remove that row while its handler
    // runs, so the rebuild waits for the message loop. The safe pointer drops the call if the page
    // is gone by then.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<StandaloneAudioSettingsPanel> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->rebuildProperties();
                                     });
}

void StandaloneAudioSettingsPanel::applySetup()
{
    // Passing true treats the pending devices as chosen by the user; an empty string means the
    // setup was accepted.
    const auto error = deviceManager->setAudioDeviceSetup (pendingSetup, true);
    if (error.isEmpty())
        return;
    std::cerr << error << std::endl;
    // The rows keep showing the refused values: say so where the user looks. The device's
    // error may name the device as the system does.
    if (showSetupError)
        showSetupError (*this, kvb::ReadableText::of (error));
}

void StandaloneAudioSettingsPanel::addChannelRows (std::vector<std::unique_ptr<PropertiesPanelProperty>>& rows,
                                                   bool isInput)
{
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // A single-character channel name gets the direction prefix; for example, "1" becomes "Input
    // 1".
    const auto names = isInput ? device->getInputChannelNames() : device->getOutputChannelNames();
    bool& moreShown = isInput ? moreInputsShown : moreOutputsShown;
    const juce::String prefix = isInput ? "Input " : "Output ";
    const juce::String direction = isInput ? "input" : "output";

    int listed = 0;
    for (int i = 0; i < names.size(); ++i)
    {
        // Once a collapsed list reaches channelsShownFirst, a "Show more" row takes the place of
        // the remaining channels and the list stops there.
        if (! moreShown && i >= channelsShownFirst)
        {
            rows.push_back (std::make_unique<PropertiesPanel::ActionComponent> (
                [this, isInput]
                {
                    (isInput ? moreInputsShown : moreOutputsShown) = true;
                    postRebuild();
                },
                ">", "Show more " + direction + " channels", false, false));
            return;
        }
        // The device names its channels; the page shows them readable.
        const auto name = kvb::ReadableText::of (names[i].length() == 1 ? prefix + names[i] : names[i]);
        // The toggle starts from the pending bit for channel i, not from the device.
        const bool on = (isInput ? pendingSetup.inputChannels : pendingSetup.outputChannels)[i];
        rows.push_back (std::make_unique<ChannelToggleProperty> (name, on,
                                                                 [this, i, isInput] (bool enabled)
                                                                 {
                                                                     if (isInput)
                                                                     {
                                                                         // Clearing the default flag makes the explicit
                                                                         // channel bits count when the setup is applied.
                                                                         pendingSetup.useDefaultInputChannels = false;
                                                                         pendingSetup.inputChannels.setBit (i, enabled);
                                                                     }
                                                                     else
                                                                     {
                                                                         pendingSetup.useDefaultOutputChannels = false;
                                                                         pendingSetup.outputChannels.setBit (i, enabled);
                                                                     }
                                                                     applySetup();
                                                                 }));
        ++listed;
    }
    // The "Show fewer" row appears only in an expanded list that has passed channelsShownFirst
    // rows.
    if (listed >= channelsShownFirst && moreShown)
        rows.push_back (std::make_unique<PropertiesPanel::ActionComponent> (
            [this, isInput]
            {
                (isInput ? moreInputsShown : moreOutputsShown) = false;
                postRebuild();
            },
            "=", "Show fewer " + direction + " channels", false, false));
}

void StandaloneAudioSettingsPanel::rebuildProperties()
{
    const auto& types = deviceManager->getAvailableDeviceTypes(); // scans when a scan is pending
    // The scroll position is read before clear so the view can return to it at the end.
    const int scrollY = panel.getViewport().getViewPositionY();
    panel.clear();

    std::vector<std::unique_ptr<PropertiesPanelProperty>> configuration;
    // The type chooser appears only when there is more than one device type to pick from.
    if (types.size() > 1)
    {
        juce::StringArray typeNames;
        for (auto* type : types)
            typeNames.add (type->getTypeName());
        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Device Type", typeNames, deviceManager->getCurrentAudioDeviceType(),
            [this] (const juce::String& typeName)
            {
                deviceManager->setCurrentAudioDeviceType (typeName, true);
                // The old type's device names mean nothing to the new type: start from what the
                // new type opened rather than have it refuse them and close its device.
                pendingSetup = deviceManager->getAudioDeviceSetup();
                applySetup();
                // The new type brings different devices and rates, so the rows are built again
                // after this handler returns.
                postRebuild();
            }));
    }

    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        const auto rates = device->getAvailableSampleRates();
        // A setting never stored reads as void, and void counts as showing all rates.
        const bool all = showAllRates.getValue().isVoid() || (bool) showAllRates.getValue();
        juce::StringArray rateTexts;
        for (auto rate : rates)
            if (all || standardSampleRates.contains (rateText (rate)))
                rateTexts.add (rateText (rate));
        // If the filter leaves nothing, every rate the device offers is listed instead.
        if (rateTexts.isEmpty())
            for (auto rate : rates)
                rateTexts.add (rateText (rate));
        // A pending rate the device does not offer falls back to the first one offered. For
        // example, offers of 48000 and 96000 turn a pending 44100 into 48000. This changes only
        // the pending setup until a row applies it.
        if (! rates.isEmpty() && ! rates.contains (pendingSetup.sampleRate))
            pendingSetup.sampleRate = rates[0];
        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Sample rate", rateTexts, rateText (pendingSetup.sampleRate),
            [this] (const juce::String& text)
            {
                // The choice is read back from its text, so the rate comes through rateText's
                // formatting.
                pendingSetup.sampleRate = text.getDoubleValue();
                applySetup();
            }));

        const auto sizes = device->getAvailableBufferSizes();
        juce::StringArray sizeTexts;
        for (auto size : sizes)
            if (all || standardBufferSizes.contains (juce::String (size)))
                sizeTexts.add (juce::String (size));
        // As with the rates, an empty filtered list falls back to every buffer size offered.
        if (sizeTexts.isEmpty())
            for (auto size : sizes)
                sizeTexts.add (juce::String (size));
        if (! sizes.isEmpty() && ! sizes.contains (pendingSetup.bufferSize))
            pendingSetup.bufferSize = sizes[0];
        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Buffer size", sizeTexts, juce::String (pendingSetup.bufferSize),
            [this] (const juce::String& text)
            {
                pendingSetup.bufferSize = text.getIntValue();
                applySetup();
            }));
    }
    if (! configuration.empty())
        panel.addSection ("Device Configuration", std::move (configuration));

    // With no current type, the device lists come from the first available type.
    auto* type = deviceManager->getCurrentDeviceTypeObject();
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    const auto outputNames = type != nullptr ? type->getDeviceNames (false) : juce::StringArray();
    const auto inputNames = type != nullptr ? type->getDeviceNames (true) : juce::StringArray();

    std::vector<std::unique_ptr<PropertiesPanelProperty>> outputRows, inputRows;
    auto outputRow = std::make_unique<CallbackComboPropertyWithTestButton> (
        "Output Device", outputNames, pendingSetup.outputDeviceName,
        [this] (const juce::String& name)
        {
            pendingSetup.outputDeviceName = name;
            applySetup();
        });
    // The test sound plays on whatever device is open, not on the pending choice.
    outputRow->testButton.onClick = [this] { deviceManager->playTestSound(); };
    // The panel owns the rows; these pointers only gate where the meters are placed.
    outputDeviceRow = outputRow.get();
    outputRows.push_back (std::move (outputRow));

    auto inputRow = std::make_unique<CallbackComboProperty> ("Input Device", inputNames, pendingSetup.inputDeviceName,
                                                             [this] (const juce::String& name)
                                                             {
                                                                 pendingSetup.inputDeviceName = name;
                                                                 applySetup();
                                                             });
    inputDeviceRow = inputRow.get();
    inputRows.push_back (std::move (inputRow));

    addChannelRows (outputRows, false);
    addChannelRows (inputRows, true);
    panel.addSection ("Audio Output", std::move (outputRows));
    panel.addSection ("Audio Input", std::move (inputRows));

    // The meters are made children of the section components, so their bounds are in the sections'
    // coordinates.
    if (auto* section = panel.findSection ("Audio Output"))
        section->addAndMakeVisible (outputMeter);
    if (auto* section = panel.findSection ("Audio Input"))
        section->addAndMakeVisible (inputMeter);
    placeMeters();

    panel.getViewport().setViewPosition (0, scrollY);
}

void StandaloneAudioSettingsPanel::placeMeters()
{
    // The meter ends at the right edge of the centred content column. With a panel 690 wide and
    // content 600 wide, x = 45 + 600 - meterWidth.
    const int x = (panel.getWidth() - panel.contentWidth) / 2 + panel.contentWidth - meterWidth;
    if (inputDeviceRow != nullptr)
        inputMeter.setBounds (x, meterTop, meterWidth, meterHeight);
    if (outputDeviceRow != nullptr)
        outputMeter.setBounds (x, meterTop, meterWidth, meterHeight);
}

void StandaloneAudioSettingsPanel::resized()
{
    // The meters' x depends on the panel width, so they are placed again after each resize.
    panel.setBounds (getLocalBounds());
    placeMeters();
}

} // namespace cmn
