#pragma once

#include "pedalboard/graph/ConnectionInfo.h"
#include "pedalboard/graph/JuceProcWrapper.h"
#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/dsp/LevelDetector.h"
#include "plugin_base/presets/Version.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace gsc
{

/** A node of the effect graph: the fixed input and output nodes and every effect
    block. Owns its parameter tree, its typed ports, the outgoing connections of
    each output port and the buffers that carry audio into it during a render
    pass. The chain drives it through prepareNode / processNode / releaseNode;
    the JUCE processor entry points do nothing.

    processNode runs on the audio thread while the chain holds its busy flag;
    connection changes happen under the same flag; state, names and positions
    are message-thread business. */
class EffectBase : public JuceProcWrapper
{
public:
    enum PortType : int
    {
        Audio = 0,
        Modulation = 1,
        Level = 2
    };

    /** Category values of getCategory. */
    enum Category : int
    {
        utility = 0,
        driveCircuit = 1,
        toneCircuit = 2,
        modulationSource = 5,
        fixedNode = 6
    };

    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
    using PortTypes = std::vector<PortType>;

    /** Owns JUCE's convolution loader queue; one per process, shared by all nodes.
        JUCE's loader thread wakes 100 times a second for as long as its queue lives, posted to
        or not, so the queue is made on first use: a plug-in whose nodes post nothing runs no
        such thread. */
    class ConvolutionMessageQueue
    {
    public:
        /** Any thread but the audio thread: the queue, made (and its loader thread started) on
            the first call. */
        juce::dsp::ConvolutionMessageQueue& get();
        bool isStarted() const noexcept { return started.load(); }

    private:
        std::once_flag once;
        std::unique_ptr<juce::dsp::ConvolutionMessageQueue> queue;
        std::atomic<bool> started { false };
    };

    /** Input level meter of one input port; measures only while metering is on. */
    struct Meter
    {
        kvb::LevelDetector detector;
        juce::AudioBuffer<float> scratch;
        std::atomic<float> level { -100.0f };
    };

    EffectBase (const juce::String& name,
                ParameterList parameterList,
                PortTypes inputPortTypes,
                PortTypes outputPortTypes,
                juce::UndoManager* undoManager);

    /** One Audio input port and one Audio output port. */
    EffectBase (const juce::String& name, ParameterList parameterList, juce::UndoManager* undoManager);

    ~EffectBase() override;

    //==============================================================================
    virtual int getCategory() const = 0;
    virtual juce::String getTypeUid() const = 0;
    virtual std::unique_ptr<juce::XmlElement> writeState();
    virtual void readState (const juce::XmlElement* element, const kvb::Version& stateVersion, bool readPositions);
    virtual void inputConnectionChanged (int inputPort, bool connected);
    virtual juce::String getPortName (int index, bool input) const;
    /** Sets rate-dependent coefficients and clears the state. Called on the audio thread too:
        once the block has been prepared at a rate and size at least as large (see reserveNode),
        it must not allocate. */
    virtual void prepare (double sampleRate, int blockSize) = 0;
    /** Renders silence until the circuit has reached its operating point, for as long as
        getSettleSeconds says; buffers sized by prepare only. */
    virtual void settle() {}
    /** How long the circuit takes to settle from rest. */
    virtual double getSettleSeconds() const { return 0.0; }
    virtual void release() {}
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void processBypassed (juce::AudioBuffer<float>&) {}

    //==============================================================================
    juce::String getDisplayName() const;

    /** Audio thread: meters (when enabled) and processes or bypasses by on_off. */
    void processNode (juce::AudioBuffer<float>& buffer);

    /** Prepares the block, sizes its input buffers for the given rate and size (already
        multiplied by the oversampling factor) and lets it settle. May allocate. */
    void prepareNode (double sampleRate, int blockSize);

    /** Sizes every buffer of the node for the largest rate and size it will run at, so that
        restartNode up to those allocates nothing. Leaves the node prepared at that size. */
    void reserveNode (double maxSampleRate, int maxBlockSize);

    /** Prepares again without settling, within the reserved sizes: the audio thread's prepare
        (an oversampling switch, a reset after a failed safety check). */
    void restartNode (double sampleRate, int blockSize);
    void releaseNode();

    /** Rate and size of the last prepareNode; 0 before the first and after a release. */
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** Called on the connection's source node by the chain under its busy flag. */
    void addConnection (const ConnectionInfo& connection);
    void removeConnection (const ConnectionInfo& connection);

    bool hasConnectedModulationOutput() const;
    void readPositions (const juce::XmlElement* element);

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterTree() const noexcept { return parameters; }

    /** This block's float parameter with the given id, or null when it has none of that
        class. Blocks look their parameters up once, at construction. */
    kvb::FloatParameter* findFloatParameter (const juce::String& id);

    int getNumInputPorts() const noexcept { return numInputPorts; }
    int getNumOutputPorts() const noexcept { return numOutputPorts; }
    PortType getInputPortType (int index) const { return inputTypes[(size_t) index]; }
    PortType getOutputPortType (int index) const { return outputTypes[(size_t) index]; }

    /** The outgoing connections of one output port, in the order they were added. */
    const juce::Array<ConnectionInfo>& getConnections (int outputPort) const { return connections[(size_t) outputPort]; }
    int getNumConnections() const noexcept;

    juce::Array<juce::AudioBuffer<float>*>& getPortBuffers() noexcept { return portBuffers; }
    juce::Array<juce::AudioBuffer<float>>& getInputBuffers() noexcept { return inputBuffers; }
    const juce::Array<int>& getConnectedInputs() const noexcept { return connectedInputs; }

    int getInstanceNumber() const noexcept { return instanceNumber; }
    void setInstanceNumber (int number) noexcept { instanceNumber = number; }
    int getForwardingSlotIndex() const noexcept { return forwardingSlotIndex; }
    void setForwardingSlotIndex (int index) noexcept { forwardingSlotIndex = index; }

    float getXPosition() const noexcept { return xPosition; }
    float getYPosition() const noexcept { return yPosition; }
    void setPosition (float x, float y) noexcept
    {
        xPosition = x;
        yPosition = y;
    }

    int getReceivedInputs() const noexcept { return receivedInputs; }
    void setReceivedInputs (int count) noexcept { receivedInputs = count; }

    juce::MidiBuffer* getCurrentMidi() const noexcept { return currentMidi; }
    void setCurrentMidi (juce::MidiBuffer* midi) noexcept { currentMidi = midi; }

    /** The host tempo in beats per minute, 0 while the node is outside a chain. */
    double getTempo() const noexcept { return tempoSource != nullptr ? tempoSource->load (std::memory_order_relaxed) : 0.0; }
    void setTempoSource (const std::atomic<double>* source) noexcept { tempoSource = source; }

    /** The raw on_off value; a node without one counts as on. */
    bool isOn() const noexcept;
    std::atomic<float>* getOnOffValue() const noexcept { return onOffValue; }

    void setMeteringEnabled (bool shouldMeter) noexcept { meteringEnabled.store (shouldMeter); }
    bool isMeteringEnabled() const noexcept { return meteringEnabled.load(); }
    float getInputLevel (int inputPort) const { return meters[(size_t) inputPort]->level.load(); }

    /** The process-wide convolution queue, created with the first node and
        destroyed with the last. Any thread. */
    static std::shared_ptr<ConvolutionMessageQueue> getSharedConvolutionQueue();

    /** A fresh parameter list holding only the on_off switch that every block's
        list begins with. */
    static ParameterList createOnOffParameterList();

private:
    void measureInput (Meter& meter, const juce::AudioBuffer<float>& buffer) noexcept;

    juce::MidiBuffer* currentMidi = nullptr;
    const std::atomic<double>* tempoSource = nullptr;
    juce::AudioProcessorValueTreeState parameters;
    juce::Array<juce::AudioBuffer<float>*> portBuffers;
    juce::Array<int> connectedInputs;
    std::atomic<float>* onOffValue = nullptr;
    int numInputPorts = 0;
    int numOutputPorts = 0;
    std::vector<juce::Array<ConnectionInfo>> connections;
    juce::Array<juce::AudioBuffer<float>> inputBuffers;
    int receivedInputs = 0;
    float xPosition = 0.0f;
    float yPosition = 0.0f;
    std::shared_ptr<ConvolutionMessageQueue> convolutionQueue;
    std::atomic<bool> meteringEnabled { false };
    std::vector<std::unique_ptr<Meter>> meters;
    PortTypes inputTypes;
    PortTypes outputTypes;
    int forwardingSlotIndex = -1;
    int instanceNumber = -1;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectBase)
};

} // namespace gsc
