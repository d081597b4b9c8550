#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace cmn
{
/** The standalone application's engine: owns the processor, the audio and MIDI devices and the
    player that runs the processor on the device's callbacks, and keeps the processor's state
    ("filterState", Base64) and the device setup ("audioSetup") in the application's properties.

    Publishes its device manager through the app adapter before it makes the processor, so the
    processor's MIDI device manager follows the application's devices; withdraws it when it goes.
    Message thread, except the audio callbacks (the device's thread).
*/
class StndlPluginHolder : public juce::AudioIODeviceCallback, public juce::Component
{
public:
    struct PluginInOuts
    {
        short numIns;
        short numOuts;
    };

    /** Cuts device callbacks into blocks of at most the device's announced buffer size, so the
        processor never sees more than it was prepared for. A device announcing no positive size
        has its callbacks passed on whole. Real time: allocates nothing in the callback. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& owner);

        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceStopped() override;

        int getMaximumSize() const noexcept { return maximumSize; }

    private:
        juce::AudioIODeviceCallback& owner;
        int maximumSize = 0;
        juce::Array<const float*> inputPointers;
        juce::Array<float*> outputPointers;
    };

    /** Called, when set, on every new holder's device manager before its devices open: tests add
        a device type of their own through it. */
    static std::function<void (juce::AudioDeviceManager&)> deviceTypeHook;

    StndlPluginHolder (juce::PropertySet* settings, bool ownsSettings, const juce::String& preferredDefaultDeviceName,
                       const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                       const juce::Array<PluginInOuts>& channelConfiguration);
    ~StndlPluginHolder() override;

    /** Makes the processor for the standalone wrapper, replacing any previous one. */
    virtual void createPlugin();
    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();
    void stopPlaying();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    juce::PropertySet* settings;
    bool ownsSettings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    CallbackMaxSizeEnforcer limiter { *this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};

} // namespace cmn
