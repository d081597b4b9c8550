/*
 * Builds and runs the standalone engine. The constructor makes the processor through the plug-in's
 * own factory, picks the channel counts, opens the devices with any saved "audioSetup", reloads
 * "filterState" and only then hands the processor to the player. The device manager calls the
 * limiter, which cuts each callback into blocks no longer than the device's buffer size and passes
 * them to this object, which forwards them to the player. The destructor runs in reverse: state
 * saved, processing suspended under the callback lock, the player detached, the processor
 * destroyed, and last the device setup saved and the limiter removed.
 */
#include "framework/standalone/StndlPluginHolder.h"

#include "framework/core/IAppAdapter.h"
#include "plugin_base/io/BoundedXml.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace cmn
{
namespace
{
// The processor is given this rate and block size before any device opens; the player's
// audioDeviceAboutToStart later prepares it with the device's own values.
constexpr double initialSampleRate = 44100.0;
constexpr int initialBlockSize = 512;
} // namespace

// Empty unless set. setupAudioDevices calls it before initialise, so a device type it adds is
// among those initialise can pick.
std::function<void (juce::AudioDeviceManager&)> StndlPluginHolder::deviceTypeHook;

//==============================================================================
StndlPluginHolder::CallbackMaxSizeEnforcer::CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& o) : owner (o)
{
}

// The split length and both pointer arrays are set here, off the audio thread, so the callback
// only overwrites entries. Example: 2 active inputs and 2 active outputs give two slots in each
// array.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maximumSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize (device->getActiveInputChannels().countNumberOfSetBits());
    outputPointers.resize (device->getActiveOutputChannels().countNumberOfSetBits());
    owner.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
    const juce::AudioIODeviceCallbackContext& context)
{
    // A callback with no samples is dropped and never reaches the processor.
    if (numSamples < 1)
        return;
    if (maximumSize <= 0)
    {
        // A device that announced no buffer size: splitting by it would never advance.
        owner.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        return;
    }

    // Channels beyond those counted at start have no pointer slot and are not passed on.
    const int ins = juce::jmin (numInputs, inputPointers.size());
    const int outs = juce::jmin (numOutputs, outputPointers.size());
    // Each pass hands on pointers advanced by pos. Example: 1024 samples with a buffer size of 256
    // make four calls of 256 at 0, 256, 512 and 768; 600 samples make calls of 256, 256 and 88.
    for (int pos = 0; pos < numSamples; pos += maximumSize)
    {
        for (int i = 0; i < ins; ++i)
            inputPointers.getReference (i) = inputs[i] + pos;
        for (int i = 0; i < outs; ++i)
            outputPointers.getReference (i) = outputs[i] + pos;
        owner.audioDeviceIOCallbackWithContext (inputPointers.getRawDataPointer(), ins,
                                                outputPointers.getRawDataPointer(), outs,
                                                juce::jmin (maximumSize, numSamples - pos), context);
    }
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    owner.audioDeviceStopped();
}

//==============================================================================
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, bool takeOwnership,
                                      const juce::String& preferredDefaultDeviceName,
                                      const juce::AudioDeviceManager::AudioDeviceSetup*,
                                      const juce::Array<PluginInOuts>& channels)
    : settings (settingsToUse), ownsSettings (takeOwnership), channelConfiguration (channels)
{
    // Published before the processor exists: its MIDI device manager looks for it when made.
    IAppAdapter::getInstance()->standaloneDeviceManager = &deviceManager;
    // From here the processor exists, and the channel count below and setupAudioDevices read its
    // buses.
    createPlugin();

    // Input is asked for only when the first configuration has input channels, or, with no
    // configuration, the processor's first input bus has any; otherwise the device opens
    // output-only.
    int inChannels = 0;
    if (! channelConfiguration.isEmpty())
        inChannels = channelConfiguration.getReference (0).numIns;
    else if (auto* bus = processor->getBus (true, 0))
        inChannels = bus->getNumberOfChannels();

    init (inChannels > 0, preferredDefaultDeviceName);
}

StndlPluginHolder::~StndlPluginHolder()
{
    // Runs while the processor still exists; savePluginState returns at once without one.
    savePluginState();
    if (processor != nullptr)
    {
        // Taking the callback lock waits out any block in progress, so the suspension holds before
        // the processor is detached and destroyed.
        const juce::ScopedLock sl (processor->getCallbackLock());
        processor->suspendProcessing (true);
    }
    // The player lets go of the processor before reset, so the audio thread cannot reach a
    // destroyed processor.
    stopPlaying();
    processor.reset();
    // Written after the processor is gone; this call also takes the limiter off the device
    // manager.
    saveAudioDeviceState();
    // Withdrawn so the app adapter keeps no pointer to a device manager that is about to be
    // destroyed.
    IAppAdapter::getInstance()->standaloneDeviceManager = nullptr;
    if (ownsSettings)
        delete settings;
}

void StndlPluginHolder::createPlugin()
{
    // disableNonMainBuses leaves only the main buses, which are what setupAudioDevices reads for
    // its channel counts.
    processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);
}

void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // The limiter, not this object, is registered, so every device callback is split before it
    // reaches the player.
    deviceManager.addAudioCallback (&limiter);
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    // State is loaded before the player gets the processor, so the first callbacks already run
    // with the restored state.
    reloadPluginState();
    player.setProcessor (processor.get());
    IAppAdapter::getInstance()->standaloneDeviceManager = &deviceManager;
}

void StndlPluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    // A missing or unparsable "audioSetup", or one with another root tag, leaves the devices to
    // open on defaults.
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
        savedState = kvb::BoundedXml::parse (settings->getValue ("audioSetup"));

    int ins = 0, outs = 0;
    if (! channelConfiguration.isEmpty())
    {
        ins = channelConfiguration.getReference (0).numIns;
        outs = channelConfiguration.getReference (0).numOuts;
    }
    else
    {
        ins = processor->getMainBusNumInputChannels();
        outs = processor->getMainBusNumOutputChannels();
    }
    // A processor without audio channels still gets one output when it is a MIDI effect, so a
    // device opens and callbacks run.
    if (ins == 0 && outs == 0)
        outs = processor->isMidiEffect() ? 1 : 0;

    if (deviceTypeHook)
        deviceTypeHook (deviceManager);

    const bool useSaved = savedState != nullptr && savedState->hasTagName ("DEVICESETUP");
    // The true argument lets the device manager fall back to a default device when the saved one
    // cannot be opened.
    deviceManager.initialise (enableAudioInput ? ins : 0, outs, useSaved ? savedState.get() : nullptr, true,
                              preferredDefaultDeviceName, preferredSetupOptions);
}

void StndlPluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // Kept as Base64 text because the property set holds strings.
    settings->setValue ("filterState", juce::Base64::toBase64 (data.getData(), data.getSize()));
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;
    juce::MemoryOutputStream decoded;
    // Text that does not decode leaves the processor untouched, and so does an empty result, so a
    // first run keeps the processor's defaults.
    if (! juce::Base64::convertFromBase64 (decoded, settings->getValue ("filterState")))
        return;
    if (decoded.getDataSize() > 0)
        processor->setStateInformation (decoded.getData(), (int) decoded.getDataSize());
}

void StndlPluginHolder::saveAudioDeviceState()
{
    if (settings != nullptr)
    {
        const auto xml = deviceManager.createStateXml();
        settings->setValue ("audioSetup", xml.get());
    }
    deviceManager.removeAudioCallback (&limiter);
}

void StndlPluginHolder::stopPlaying()
{
    // With no processor set, the player passes no more callbacks on to it.
    player.setProcessor (nullptr);
}

void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                          float* const* outputs, int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

} // namespace cmn
