/*
 * Implements the graph node: the constructor turns the parameter list into the node's tree and
 * sizes one connection list per output port, plus one input buffer and one meter per input port.
 * processNode meters the inputs and then processes or bypasses. prepareNode and reserveNode both
 * go through restartNode; only prepareNode then settles. Connections are stored at their source,
 * and each addition or removal also updates the destination's sorted connectedInputs and calls its
 * inputConnectionChanged. writeState and readState carry the parameter tree plus the position and
 * forwarding-slot attributes.
 */
#include "pedalboard/graph/EffectBase.h"

#include "plugin_base/dsp/SpinLock.h"

#include <cmath>

namespace gsc
{
namespace
{
// Tag of the parameter tree, so readState and readPositions accept only elements with this tag;
// writeState also uses it for its fallback element.
const juce::Identifier parametersTag { "Parameters" };
const juce::Identifier xPosId { "x_pos" };
const juce::Identifier yPosId { "y_pos" };
const juce::Identifier forwardingSlotId { "forwarding_params_slot_index" };

// The parameters are moved into the layout, which leaves the caller's list holding null pointers.
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (EffectBase::ParameterList& list)
{
    return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
}
} // namespace

EffectBase::EffectBase (const juce::String& name,
                        ParameterList parameterList,
                        PortTypes inputPortTypes,
                        PortTypes outputPortTypes,
                        juce::UndoManager* undoManager)
    : JuceProcWrapper (name),
      parameters (*this, undoManager, parametersTag, makeLayout (parameterList)),
      numInputPorts ((int) inputPortTypes.size()),
      numOutputPorts ((int) outputPortTypes.size()),
      inputTypes (std::move (inputPortTypes)),
      outputTypes (std::move (outputPortTypes))
{
    // jmax gives a node with zero output ports one slot all the same.
    for (int i = 0; i < juce::jmax (1, numOutputPorts); ++i)
        portBuffers.add (nullptr);
    // One connection list per output port; addConnection and removeConnection index it by
    // sourcePort after a range check.
    connections.resize ((size_t) numOutputPorts);
    for (int i = 0; i < numInputPorts; ++i)
    {
        // Meters are held by pointer because std::atomic cannot be moved, so a vector of Meter
        // values could not grow. Buffers and meters get their sizes in restartNode.
        inputBuffers.add (juce::AudioBuffer<float>());
        meters.push_back (std::make_unique<Meter>());
    }

    // Null when the list has no "on_off" parameter; isOn then reports on.
    onOffValue = parameters.getRawParameterValue ("on_off");
    jassert (onOffValue != nullptr); // every node's list begins with on_off
    // Holding the shared pointer keeps the process-wide queue alive for as long as this node
    // exists.
    convolutionQueue = getSharedConvolutionQueue();
}

EffectBase::EffectBase (const juce::String& name, ParameterList parameterList, juce::UndoManager* undoManager)
    : EffectBase (name, std::move (parameterList), { Audio }, { Audio }, undoManager)
{
}

EffectBase::~EffectBase() = default;

EffectBase::ParameterList EffectBase::createOnOffParameterList()
{
    ParameterList list;
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on_off", 0 }, "On/Off", true));
    return list;
}

juce::dsp::ConvolutionMessageQueue& EffectBase::ConvolutionMessageQueue::get()
{
    // call_once makes the queue exactly once even under concurrent calls; started is set only
    // after the queue exists.
    std::call_once (once, [this]
                    {
                        queue = std::make_unique<juce::dsp::ConvolutionMessageQueue>();
                        started = true;
                    });
    return *queue;
}

std::shared_ptr<EffectBase::ConvolutionMessageQueue> EffectBase::getSharedConvolutionQueue()
{
    // The weak_ptr does not keep the queue alive, so it dies with the last node's shared pointer
    // and the next call makes a new one. The flag lock stops two callers that both find it expired
    // from creating two queues.
    static std::atomic<int> lock { 0 };
    static std::weak_ptr<ConvolutionMessageQueue> shared;

    const kvb::ScopedFlagLock scope (lock);
    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<ConvolutionMessageQueue>();
    shared = created;
    return created;
}

//==============================================================================
juce::String EffectBase::getDisplayName() const
{
    // Both the default -1 and 0 give the bare name; with name "Delay" and number 2 the result is
    // "Delay2".
    if (instanceNumber >= 1)
        return getName() + juce::String (instanceNumber);
    return getName();
}

juce::String EffectBase::getPortName (int index, bool input) const
{
    const auto& types = input ? inputTypes : outputTypes;
    jassert (index >= 0 && index < (int) types.size());

    juce::String kind;
    // An index out of range (once the assert is compiled out) or an unlisted type yields just "
    // Input" or " Output".
    if (index >= 0 && index < (int) types.size())
    {
        switch ((int) types[(size_t) index])
        {
            case Audio: kind = "Audio"; break;
            case Modulation: kind = "Modulation"; break;
            case Level: kind = "Level"; break;
            default: break;
        }
    }
    return kind + (input ? " Input" : " Output");
}

void EffectBase::inputConnectionChanged (int, bool) {}

bool EffectBase::isOn() const noexcept
{
    // Anything but an exact 0 (a NaN included) counts as on.
    return onOffValue == nullptr || onOffValue->load (std::memory_order_relaxed) != 0.0f;
}

//==============================================================================
void EffectBase::processNode (juce::AudioBuffer<float>& buffer)
{
    // With a single input port the meter reads the buffer passed in; with several it reads each
    // port's own input buffer. Either way it runs before process, so it measures input, not
    // output.
    if (meteringEnabled.load (std::memory_order_relaxed))
    {
        if (numInputPorts == 1)
            measureInput (*meters[0], buffer);
        else
            for (int i = 0; i < numInputPorts; ++i)
                measureInput (*meters[(size_t) i], inputBuffers.getReference (i));
    }

    if (isOn())
        process (buffer);
    else
        processBypassed (buffer);
}

void EffectBase::measureInput (Meter& meter, const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    if (channels == 0)
        return;

    // Each channel's RMS in dB (floored at -100) is averaged and fed to the detector once per
    // sample. For a stereo block with RMS 1.0 and 0.1, that is (0 + -20) / 2 = -10 dB.
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        float db = -100.0f;
        // A cleared buffer or an empty block counts as -100 dB without reading samples.
        if (! buffer.hasBeenCleared() && n > 0)
        {
            const auto rms = buffer.getRMSLevel (c, 0, n);
            if (rms > 0.0f)
                db = juce::jmax (-100.0f, 20.0f * std::log10 (rms));
        }
        sum += db;
    }

    const auto average = sum / (float) channels;
    // Starting from the current envelope means a zero-sample block stores the level unchanged.
    float last = meter.detector.getEnvelope();
    for (int i = 0; i < n; ++i)
        last = meter.detector.processSample (average);
    meter.level.store (last);
}

void EffectBase::prepareNode (double sampleRate, int blockSize)
{
    restartNode (sampleRate, blockSize);
    // Settling comes after prepare because it uses only the buffers prepare sized.
    settle();
}

void EffectBase::reserveNode (double maxSampleRate, int maxBlockSize)
{
    restartNode (maxSampleRate, maxBlockSize);
}

void EffectBase::restartNode (double sampleRate, int blockSize)
{
    prepare (sampleRate, blockSize);

    // Shrinking keeps the storage, so a later switch back up needs none.
    for (auto& b : inputBuffers)
    {
        // Two channels every time; the last argument keeps the storage when shrinking, and the
        // buffer is then cleared so no earlier audio remains.
        b.setSize (2, blockSize, false, false, true);
        b.clear();
    }

    for (auto& m : meters)
    {
        m->detector.prepare (sampleRate, blockSize);
        m->detector.setAttackRelease (15.0f, 150.0f);
        m->scratch.setSize (1, blockSize, false, false, true);
        // Resets the shown level to the same -100 dB floor measureInput uses.
        m->level.store (-100.0f);
    }

    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
}

void EffectBase::releaseNode()
{
    release();
    // Resizing to zero frees the storage, so the next restartNode allocates again; buffers that
    // are already empty are skipped.
    for (auto& b : inputBuffers)
        if (b.getNumChannels() > 0 || b.getNumSamples() > 0)
            b.setSize (0, 0);

    // Zeroed so the getters report "not prepared", as the header states.
    preparedSampleRate = 0.0;
    preparedBlockSize = 0;
}

//==============================================================================
int EffectBase::getNumConnections() const noexcept
{
    int n = 0;
    for (auto& list : connections)
        n += list.size();
    return n;
}

void EffectBase::addConnection (const ConnectionInfo& c)
{
    jassert (c.source == this);
    // A bad source port or a null destination is dropped silently; no check is made for an equal
    // entry already in the list.
    if (c.sourcePort < 0 || c.sourcePort >= numOutputPorts || c.destination == nullptr)
        return;

    connections[(size_t) c.sourcePort].add (c);

    auto& inputs = c.destination->connectedInputs;
    // Inserting after every equal value keeps connectedInputs sorted, with one entry per incoming
    // edge: adding 1 to [0,1,1,3] inserts at index 3, giving [0,1,1,1,3].
    int insertAt = 0;
    while (insertAt < inputs.size() && inputs.getUnchecked (insertAt) <= c.destinationPort)
        ++insertAt;
    inputs.insert (insertAt, c.destinationPort);

    c.destination->inputConnectionChanged (c.destinationPort, true);
}

void EffectBase::removeConnection (const ConnectionInfo& c)
{
    if (c.sourcePort < 0 || c.sourcePort >= numOutputPorts)
        return;

    auto& list = connections[(size_t) c.sourcePort];
    for (int i = 0; i < list.size(); ++i)
    {
        const auto& existing = list.getReference (i);
        // Matching uses the destination and its port only, and removes just the first match.
        if (existing.destination == c.destination && existing.destinationPort == c.destinationPort)
        {
            list.remove (i);
            auto* destination = c.destination;
            destination->connectedInputs.removeFirstMatchingValue (c.destinationPort);
            if (juce::isPositiveAndBelow (c.destinationPort, destination->inputBuffers.size()))
                destination->inputBuffers.getReference (c.destinationPort).clear();
            destination->inputConnectionChanged (c.destinationPort, false);
            return;
        }
    }
}

bool EffectBase::hasConnectedModulationOutput() const
{
    // Only modulation sources qualify, and only through an output port typed Modulation that has
    // at least one connection.
    if (getCategory() != modulationSource)
        return false;

    for (int port = 0; port < numOutputPorts; ++port)
        if (outputTypes[(size_t) port] == Modulation && ! connections[(size_t) port].isEmpty())
            return true;
    return false;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> EffectBase::writeState()
{
    auto xml = parameters.copyState().createXml();
    // Falls back to an empty element with the tree's tag, so the attributes below are always
    // written.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (parametersTag);

    // Written last and in this order, whatever an earlier read left in the tree.
    xml->removeAttribute (xPosId);
    xml->removeAttribute (yPosId);
    xml->removeAttribute (forwardingSlotId);
    xml->setAttribute (xPosId, (double) xPosition);
    xml->setAttribute (yPosId, (double) yPosition);
    xml->setAttribute (forwardingSlotId, forwardingSlotIndex);
    return xml;
}

void EffectBase::readState (const juce::XmlElement* element, const kvb::Version&, bool shouldReadPositions)
{
    // A null element or one with another tag leaves the parameters untouched.
    if (element == nullptr || ! element->hasTagName (parameters.state.getType().toString()))
        return;

    // Assigning the tree redirects the parameters to the stored values, as
    // replaceState does, but leaves the undo manager's history alone: the
    // manager is shared with the graph edits that are creating this node.
    {
        // A copy is needed because the element is const. The attributes dropped below stay out of
        // the parameter tree, and writeState adds them back.
        juce::XmlElement usable (*element);
        kvb::ParamUtils::dropUnusableNumbers (usable);
        auto newState = juce::ValueTree::fromXml (usable);
        newState.removeProperty (xPosId, nullptr);
        newState.removeProperty (yPosId, nullptr);
        newState.removeProperty (forwardingSlotId, nullptr);
        parameters.state = newState;
    }

    // A missing attribute gives -1, the same value a new node starts with.
    forwardingSlotIndex = element->getIntAttribute (forwardingSlotId, -1);

    if (shouldReadPositions)
        readPositions (element);
}

void EffectBase::readPositions (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName (parameters.state.getType().toString()))
        return;

    // A position that is not a finite number stays at its default, as a missing one does.
    const auto read = [element] (const juce::Identifier& id) {
        // A missing attribute reads as 0.0, so missing and non-finite positions both end up at 0.
        const auto v = element->getDoubleAttribute (id, 0.0);
        return std::isfinite (v) ? (float) v : 0.0f;
    };
    xPosition = read (xPosId);
    yPosition = read (yPosId);
}

kvb::FloatParameter* EffectBase::findFloatParameter (const juce::String& id)
{
    // The cast yields null when the id is absent or names a parameter of another class; only debug
    // builds assert.
    auto* p = dynamic_cast<kvb::FloatParameter*> (parameters.getParameter (id));
    jassert (p != nullptr);
    return p;
}

} // namespace gsc
