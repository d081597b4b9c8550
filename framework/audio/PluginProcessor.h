#pragma once

#include "framework/audio/AudioPathGate.h"
#include "framework/audio/FftAnalyser.h"
#include "framework/core/ThreadShutdown.h"
#include "framework/audio/IEffectsChain.h"
#include "framework/audio/IPluginState.h"
#include "framework/audio/LevelMeasurer.h"
#include "framework/audio/MidiDeviceManager.h"
#include "framework/resources/SettingsFile.h"
#include "plugin_base/dsp/DelayLine.h"
#include "plugin_base/processor/GestureUndoSteps.h"
#include "plugin_base/processor/PluginBase.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>

namespace gsc
{
class EffectsChain;
class PluginState;
}

namespace kvb
{
class ForwardingParametersManager;
class UIState;
}

namespace cmn
{
/** The framework's audio processor: owns what an instance needs (parameter tree, undo manager,
    effects chain, meters, analysers, MIDI device manager, settings), answers the host, and runs
    the audio path around the chain: tempo, latency-aligned dry path, safety check, load
    measurement. Products add behaviour through the hooks.
*/
class PluginProcessor : public kvb::PluginBase<PluginProcessor>,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Result callback of an in-editor message box: told the chosen button's result. */
    using MessageCallback = std::function<void (int)>;

    ~PluginProcessor() override;

    /** The common layout: bypass, input mode, input and output level, dry/wet, then the five
        oversampling parameters. */
    static void createParameters (kvb::ParamUtils::ParameterList& layout);
    /** The five oversampling parameters; defined beside the oversampling bank that reads them. */
    static void addOversamplingParameters (kvb::ParamUtils::ParameterList& layout);

    //==============================================================================
    const juce::String getName() const override;
    /** A prepare, a release and a reset wait for a block in progress to finish, and a block
        that meets one of them in progress is cleared to silence: a host may call them on
        another thread while it processes. */
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void reset() override;
    void memoryWarningReceived() override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override { return true; }

    /** The host state: the plug-in state blob (any thread that does not hold the message
        manager's lock). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Editor view settings, kept in the UI state and copied into the settings file. Message
        thread. The stored values are kept to the offered views and scales. */
    int getViewMode() const;
    void setViewMode (int mode);
    float getViewScale() const;
    void setViewScale (float scale);
    /** The saved editor size, -1 for a missing dimension. */
    std::pair<int, int> getSavedEditorSize() const;

    /** The per-instance UI state; null when there is none. */
    kvb::UIState* getUIState() const noexcept;
    /** Sets one property of the UI state, saved with the plug-in state. Message thread. */
    void setUIProperty (const juce::Identifier& name, const juce::var& value);

    /** The pedalboard's state holder; defined beside it. */
    gsc::PluginState* getPluginState() const noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The audio path is processBlock's own. */
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    //==============================================================================
    virtual void prepareHook (double sampleRate, int blockSize) = 0;
    virtual void releaseHook() = 0;
    virtual void resetHook() {}
    /** Audio thread, after the chain and the safety check. */
    virtual void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void processBypassedHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

    /** Attachments on the main tree; null when the tree has no such parameter. The caller owns them. */
    virtual juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& parameterId,
                                                                                         juce::Slider& slider);
    virtual juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& parameterId,
                                                                                         juce::Button& button);

    /** Shows `content` in a dialog over the open editor; false when nothing could be shown. */
    virtual bool showDialogOnEditor (const juce::String& title, juce::Component* content, int a, int b);
    /** Posts a two-button box (`buttonText` and "Cancel") to the open editor; any thread. */
    virtual void postEditorMessage (const juce::String& message, MessageCallback callback, const juce::String& buttonText);
    /** Posts a one-button box ("Okay") to the open editor; any thread. */
    virtual void postEditorMessageBox (const juce::String& message, MessageCallback callback);

    void parameterChanged (const juce::String&, float) override {}

    //==============================================================================
    /** Called by the chain on the message thread (and on the preparing thread during a prepare)
        whenever its latency changes. */
    void onChainLatencyChanged (int latency);
    /** Audio thread: feeds the input analyser and meter with the chain's input block. */
    void feedInputAnalysis (juce::AudioBuffer<float>& block);

    /** The pedalboard's graph; defined beside it. */
    gsc::EffectsChain* getEffectsChain() const noexcept;
    /** The host's forwarding slots and their tree ("fwd_params"). */
    kvb::ForwardingParametersManager* getForwardingManager() const noexcept { return forwardingManager.get(); }

    /** Builds the product's forwarding manager; called once the chain exists. */
    using ForwardingManagerCreator = std::function<std::unique_ptr<kvb::ForwardingParametersManager> (PluginProcessor&)>;

    /** Builders of the parts the processor owns but the framework knows only by interface, run in
        this order once the main tree exists; each may use what the ones before it built. */
    struct PartCreators
    {
        std::function<std::unique_ptr<IEffectsChain> (PluginProcessor&)> effectsChain;
        ForwardingManagerCreator forwardingManager;
        std::function<std::unique_ptr<kvb::PresetManager> (PluginProcessor&)> presetManager;
        std::function<std::unique_ptr<IPluginState> (PluginProcessor&)> pluginState;
    };
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    /** Samples by which the dry path is delayed. */
    int getDryDelaySamples() const noexcept { return dryDelay.getDelayInt(); }

    LevelMeasurer* getInputMeter() const noexcept { return inputMeter.get(); }
    LevelMeasurer* getOutputMeter() const noexcept { return outputMeter.get(); }
    FftAnalyser<float>* getInputAnalyser() const noexcept { return inputAnalyser.get(); }
    FftAnalyser<float>* getOutputAnalyser() const noexcept { return outputAnalyser.get(); }
    MidiDeviceManager& getMidiDeviceManager() noexcept { return midiDeviceManager; }

    /** Proportion of real time spent in processing, 0..1. */
    juce::AudioProcessLoadMeasurer loadMeasurer;

    /** Largest peak a block may reach before it is silenced. */
    static constexpr float safetyPeakLimit = 100.0f;

protected:
    explicit PluginProcessor (const PartCreators& creators);

private:
    /** True when every channel stays below the peak limit and holds only finite samples. */
    static bool passesSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept;
    void runDryDelay (juce::AudioBuffer<float>& buffer) noexcept;

    // Closed by a prepare, a release and a reset; a block that finds it closed is silence.
    AudioPathGate audioPathGate;
    // Set when a release suspended processing, which the next prepare ends.
    std::atomic<bool> suspendedUntilPrepared { false };

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 1024;

    LevelMeasurer::Ptr inputMeter, outputMeter;
    FftAnalyser<float>::Ptr inputAnalyser, outputAnalyser;

    std::unique_ptr<IEffectsChain> effectsChain;
    std::unique_ptr<kvb::ForwardingParametersManager> forwardingManager;
    std::unique_ptr<IPluginState> pluginState;
    // Listens to every host parameter, the forwarding slots included: made after them.
    std::unique_ptr<kvb::GestureUndoSteps> gestureUndoSteps;

    juce::AudioBuffer<float> dryBuffer;
    // Its delay is set on the message thread while the audio thread runs it; the line takes
    // that at any time.
    kvb::DelayLine<float, kvb::DelayLineInterpolationTypes::None> dryDelay;

    MidiDeviceManager midiDeviceManager;
    std::shared_ptr<SettingsFile> settingsFile;

    /** The analysers' threads, stopped when the module's statics go with this still alive. */
    void stopAnalyserThreads();
    // Last: gone first, while the analysers still exist.
    ThreadShutdown::Registration analyserShutdown { [this] { stopAnalyserThreads(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace cmn
