#include "framework/audio/PluginProcessor.h"

#include "plugin_base/processor/HostNoticeHold.h"
#include "plugin_base/threads/ThreadStopper.h"

#include "framework/audio/HostThreadLock.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/core/ParamIds.h"
#include "plugin_base/params/ForwardingParametersManager.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/state/UIState.h"
#include "plugin_base/params/PercentParameter.h"
#include "plugin_base/params/VolumeFaderParameter.h"
#include "plugin_base/ui/XServerLossGuard.h"

#include <cstring>

namespace cmn
{
PluginProcessor::PluginProcessor (const PartCreators& creators)
    : kvb::PluginBase<PluginProcessor> (BusesProperties()
                                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      settingsFile (SettingsFile::getInstance())
{
    // Made now rather than on first use: editor messages may be posted from any thread.
    juce::WeakReference<PluginProcessor> anchor (this);

    {
        auto* adapter = IAppAdapter::getInstance();
        const juce::ScopedLock sl (adapter->lock);
        adapter->wrapperType = static_cast<int> (juce::PluginHostType::getPluginLoadedAs());
    }
    // JUCE's wrapper is connected to an X server by now, even in a host without a display: that
    // server going away must not end the host.
    kvb::XServerLossGuard::guardJuceConnection();

    jassert (creators.effectsChain && creators.forwardingManager && creators.presetManager && creators.pluginState);
    effectsChain = creators.effectsChain (*this);
    forwardingManager = creators.forwardingManager (*this);
    presetManager = creators.presetManager (*this);
    pluginState = creators.pluginState (*this);
    gestureUndoSteps = std::make_unique<kvb::GestureUndoSteps> (*this, getUndoManager());

    // The view the settings hold goes to this instance only: writing it back would save the
    // whole file again for no choice of the user's, over what another process chose meanwhile.
    if (pluginState != nullptr)
    {
        pluginState->setUIProperty ("view_mode", kvb::UIState::sanitiseViewMode (settingsFile->getIntValue ("view_mode")));
        pluginState->setUIProperty ("view_scale", (double) kvb::UIState::sanitiseViewScale (settingsFile->getFloatValue ("view_scale", 1.0f)));
    }

    inputMeter = new LevelMeasurer();
    outputMeter = new LevelMeasurer();
    inputMeter->reset();
    outputMeter->reset();
    inputAnalyser = new FftAnalyser<float>();
    outputAnalyser = new FftAnalyser<float>();
}

PluginProcessor::~PluginProcessor()
{
    // What this instance shares with the others goes on the message thread's terms.
    const HostThreadLock lock (wrapperType);
    delete getActiveEditor();

    inputMeter = nullptr;
    outputMeter = nullptr;
    inputAnalyser = nullptr;
    outputAnalyser = nullptr;

    // The forwarding parameters and the state holder refer to the chain: they go before it.
    gestureUndoSteps.reset();
    forwardingManager.reset();
    pluginState.reset();
    effectsChain.reset();

    // Editor messages still queued find no processor.
    masterReference.clear();

    settingsFile.reset();
}

void PluginProcessor::createParameters (kvb::ParamUtils::ParameterList& layout)
{
    using namespace ParamIds;
    using kvb::ParamUtils;
    ParamUtils::addBoolParameter (layout, { bypass, versionHint }, "Bypass", false);
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID (inMode, versionHint), "Mode",
                                                                    juce::StringArray { "Stereo", "Left", "Right", "Mono" }, 3));
    ParamUtils::addVolumeFaderParameter (layout, { inLevel, versionHint }, "In Gain", -96.0f, 6.0f, 0.0f);
    ParamUtils::addVolumeFaderParameter (layout, { outLevel, versionHint }, "Out Gain", -96.0f, 6.0f, 0.0f);
    ParamUtils::addPercentParameter (layout, { dryWet, versionHint }, "Dry/Wet Proportion", 1.0f, false);
    addOversamplingParameters (layout);
}

const juce::String PluginProcessor::getName() const
{
    return IAppAdapter::getInstance()->getProductTitle();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Accepting any layout would make the VST2 wrapper advertise 64 channels.
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return effectsChain != nullptr ? effectsChain->getBypassParameter() : nullptr;
}

void PluginProcessor::reset()
{
    const AudioPathGate::ScopedClosure closed (audioPathGate);
    resetHook();
}

void PluginProcessor::memoryWarningReceived()
{
    const juce::MessageManagerLock mml;
    getUndoManager().clearUndoHistory();
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int newBlockSize)
{
    // Everything below may free what a block in progress uses.
    const AudioPathGate::ScopedClosure closed (audioPathGate);

    preparedSampleRate = sampleRate;
    preparedBlockSize = newBlockSize;

    if (inputAnalyser != nullptr)
        inputAnalyser->prepare (sampleRate, newBlockSize);
    if (outputAnalyser != nullptr)
        outputAnalyser->prepare (sampleRate, newBlockSize);
    // A host preparing while the module goes away gets no new thread of ours.
    if (ThreadShutdown::hasBegun())
        stopAnalyserThreads();

    midiDeviceManager.prepare (sampleRate);
    setRateAndBufferSizeDetails (sampleRate, newBlockSize);
    effectsChain->prepareToPlay (sampleRate, newBlockSize);
    loadMeasurer.reset (sampleRate, newBlockSize);
    dryDelay.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, newBlockSize)), 2 });
    dryBuffer.setSize (2, juce::jmax (1, newBlockSize));

    prepareHook (sampleRate, newBlockSize);

    if (suspendedUntilPrepared.exchange (false))
        suspendProcessing (false);
}

void PluginProcessor::releaseResources()
{
    const AudioPathGate::ScopedClosure closed (audioPathGate);

    // JUCE's VST2 client frees its own channel list right after this and builds it again
    // before the next prepare, with no lock against its process call: a block run in between
    // writes into freed memory. Its process call leaves that list alone while the processor is
    // suspended, and clears the host's outputs instead.
    if (wrapperType == wrapperType_VST && ! isSuspended())
    {
        suspendProcessing (true);
        suspendedUntilPrepared = true;
    }

    releaseHook();

    if (inputMeter != nullptr)
        inputMeter->reset();
    if (outputMeter != nullptr)
        outputMeter->reset();

    stopAnalyserThreads();
}

void PluginProcessor::stopAnalyserThreads()
{
    if (inputAnalyser != nullptr)
        kvb::ThreadStopper::stop (*inputAnalyser);
    if (outputAnalyser != nullptr)
        kvb::ThreadStopper::stop (*outputAnalyser);
}

void PluginProcessor::runDryDelay (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        static_cast<size_t> (juce::jmin (buffer.getNumChannels(), 2)),
                                        static_cast<size_t> (buffer.getNumSamples()));
    dryDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const AudioPathGate::ScopedBlock entry (audioPathGate);
    if (! entry.isEntered())
    {
        buffer.clear();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurer, buffer.getNumSamples());

    double tempo = 120.0;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
    effectsChain->getHostTempo().store (tempo);

    // Input no signal can carry (non-finite, or at the safety limit) never enters the graph or
    // the dry path: the circuits' state would hold it long after the input is clean again.
    // The block counts as failed.
    const bool badInput = ! passesSafetyCheck (buffer);
    if (badInput)
        buffer.clear();

    // The delayed copy is not used: running it keeps the line's history on the latest input,
    // so a switch to the bypassed path continues without a gap.
    dryBuffer.setSize (buffer.getNumChannels(), buffer.getNumSamples(), false, false, true);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, buffer.getNumSamples());
    runDryDelay (dryBuffer);

    effectsChain->process (buffer, midi, [this] (juce::AudioBuffer<float>& block) { feedInputAnalysis (block); });

    const bool failed = badInput || ! passesSafetyCheck (buffer);
    if (failed)
    {
        buffer.clear();
        effectsChain->resetIOStage();
        // A block whose state went bad would otherwise keep every later block silent. A reset
        // restarts the blocks within their reserved sizes, cheap enough for every failed block.
        effectsChain->requestBlockReset();
    }

    processHook (buffer, midi);

    if (outputAnalyser != nullptr && outputAnalyser->getNumListeners() > 0)
        outputAnalyser->pushSamples (buffer, buffer.getNumChannels());
    if (outputMeter != nullptr)
        outputMeter->measureBlock (buffer, buffer.getNumSamples());
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const AudioPathGate::ScopedBlock entry (audioPathGate);
    if (! entry.isEntered())
    {
        buffer.clear();
        return;
    }

    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurer, buffer.getNumSamples());
    runDryDelay (buffer);
    processBypassedHook (buffer, midi);
}

bool PluginProcessor::passesSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        float peak = 0.0f;
        int nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            const float magnitude = std::abs (data[i]);
            peak = magnitude > peak ? magnitude : peak;
            juce::uint32 bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            nonFinite += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
        }
        if (peak >= safetyPeakLimit || nonFinite > 0)
            return false;
    }
    return true;
}

void PluginProcessor::feedInputAnalysis (juce::AudioBuffer<float>& block)
{
    if (inputAnalyser != nullptr && inputAnalyser->getNumListeners() > 0)
        inputAnalyser->pushSamples (block, block.getNumChannels());
    if (inputMeter != nullptr)
        inputMeter->measureBlock (block, block.getNumSamples());
}

void PluginProcessor::onChainLatencyChanged (int latency)
{
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    dryDelay.setDelay (static_cast<float> (latency));
}

//==============================================================================
juce::AudioProcessorValueTreeState::SliderAttachment* PluginProcessor::createSliderAttachment (const juce::String& parameterId,
                                                                                              juce::Slider& slider)
{
    if (parameters.getParameter (parameterId) == nullptr)
        return nullptr;
    return new juce::AudioProcessorValueTreeState::SliderAttachment (parameters, parameterId, slider);
}

juce::AudioProcessorValueTreeState::ButtonAttachment* PluginProcessor::createButtonAttachment (const juce::String& parameterId,
                                                                                              juce::Button& button)
{
    if (parameters.getParameter (parameterId) == nullptr)
        return nullptr;
    return new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, parameterId, button);
}

bool PluginProcessor::showDialogOnEditor (const juce::String& title, juce::Component* content, int a, int b)
{
    // Without an editor the content stays the caller's; a null content shows nothing either.
    auto* editor = getActiveEditor();
    if (editor == nullptr)
        return false;
    return FullClientDialog::show (editor, title, content, a != 0, b != 0, 0.25f) != nullptr;
}

namespace
{
juce::ModalComponentManager::Callback* wrapCallback (PluginProcessor::MessageCallback callback)
{
    return callback ? juce::ModalCallbackFunction::create (std::move (callback)) : nullptr;
}
} // namespace

void PluginProcessor::postEditorMessage (const juce::String& message, MessageCallback callback, const juce::String& buttonText)
{
    if (message.isEmpty())
        return;
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PluginProcessor> (this), message,
                                      callback = std::move (callback), buttonText]() mutable {
        if (auto* self = weak.get())
            if (auto* editor = self->getActiveEditor())
                FullClientDialog::showOkCancel (editor, message, wrapCallback (std::move (callback)), buttonText);
    });
}

void PluginProcessor::postEditorMessageBox (const juce::String& message, MessageCallback callback)
{
    if (message.isEmpty())
        return;
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PluginProcessor> (this), message,
                                      callback = std::move (callback)]() mutable {
        if (auto* self = weak.get())
            if (auto* editor = self->getActiveEditor())
                FullClientDialog::showMessage (editor, message, wrapCallback (std::move (callback)), "Okay");
    });
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (pluginState != nullptr)
        pluginState->getStateInformation (destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (pluginState == nullptr)
        return;
    // The host supplied this state: nothing of it is news to the host (see HostNoticeHold).
    const kvb::HostNoticeHold::Scope quiet;
    if (forwardingManager != nullptr)
        forwardingManager->beginQuietRestore();
    pluginState->setStateInformation (data, sizeInBytes);
    if (forwardingManager != nullptr)
        forwardingManager->endQuietRestore (getActiveEditor() != nullptr);
}

kvb::UIState* PluginProcessor::getUIState() const noexcept
{
    return pluginState != nullptr ? pluginState->getUIState() : nullptr;
}

void PluginProcessor::setUIProperty (const juce::Identifier& name, const juce::var& value)
{
    if (pluginState != nullptr)
        pluginState->setUIProperty (name, value);
}

int PluginProcessor::getViewMode() const
{
    auto* ui = pluginState != nullptr ? pluginState->getUIState() : nullptr;
    return ui != nullptr ? ui->getViewMode() : 0;
}

void PluginProcessor::setViewMode (int mode)
{
    mode = kvb::UIState::sanitiseViewMode (mode);
    if (pluginState != nullptr)
        pluginState->setUIProperty ("view_mode", mode);
    if (settingsFile != nullptr)
        settingsFile->getTree().setProperty ("view_mode", mode, nullptr);
}

float PluginProcessor::getViewScale() const
{
    auto* ui = pluginState != nullptr ? pluginState->getUIState() : nullptr;
    return ui != nullptr ? ui->getViewScale() : 1.0f;
}

void PluginProcessor::setViewScale (float scale)
{
    const double kept = kvb::UIState::sanitiseViewScale ((double) scale);
    if (pluginState != nullptr)
        pluginState->setUIProperty ("view_scale", kept);
    if (settingsFile != nullptr)
        settingsFile->getTree().setProperty ("view_scale", kept, nullptr);
}

std::pair<int, int> PluginProcessor::getSavedEditorSize() const
{
    auto* ui = pluginState != nullptr ? pluginState->getUIState() : nullptr;
    if (ui == nullptr)
        return { -1, -1 };
    return { ui->getInt ("wnd_width", -1), ui->getInt ("wnd_height", -1) };
}

} // namespace cmn
