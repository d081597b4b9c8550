#pragma once

#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/params/ParamUtils.h"
#include "plugin_base/presets/PresetManager.h"
#include "plugin_base/presets/ProgramAdapter.h"

namespace kvb
{
/** Pairs a juce::AudioProcessor with its main parameter tree ("Parameters"), built by
    Derived::createParameters (list) and bound to the processor's undo manager.

    The answers here are the library's defaults; a framework processor replaces most of them.
*/
template <typename Derived>
class PluginBase : public juce::AudioProcessor
{
public:
    /** The undo manager of the tree and of everything undoable in the instance. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    /** The preset store; null until the derived processor has made it. */
    PresetManager* getPresetManager() const noexcept { return presetManager.get(); }

    /** Audio work of a processor that keeps the library's processBlock. */
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** JUCE's description of the wrapper this instance runs in, for example "VST3". */
    virtual juce::String getWrapperTypeName() const
    {
        return juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    }

    void prepareToPlay (double newSampleRate, int newBlockSize) override
    {
        setRateAndBufferSizeDetails (newSampleRate, newBlockSize);
    }

    using juce::AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const juce::ScopedNoDenormals noDenormals;
        processAudio (buffer, midi);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
               && layouts.getMainInputChannelSet() == out;
    }

    int getNumPrograms() override { return programAdapter->getNumPrograms(); }
    int getCurrentProgram() override { return programAdapter->getCurrentProgram(); }
    void setCurrentProgram (int index) override { programAdapter->setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return programAdapter->getProgramName (index); }
    void changeProgramName (int index, const juce::String& name) override { programAdapter->changeProgramName (index, name); }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (auto xml = BoundedXml::parseProcessorBinary (data, sizeInBytes))
            if (xml->hasTagName (parameters.state.getType()))
                parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

protected:
    explicit PluginBase (const BusesProperties& buses)
        : juce::AudioProcessor (buses),
          parameters (*this, &undoManager, "Parameters", makeLayout())
    {
    }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        ParamUtils::ParameterList list;
        Derived::createParameters (list);
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    // Built before the tree, which keeps a pointer to it.
    juce::UndoManager undoManager { 500000, 30 };

protected:
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<ProgramAdapter::PresetsProgramAdapter> programAdapter =
        std::make_unique<ProgramAdapter::PresetsProgramAdapter> (presetManager);
};

} // namespace kvb
