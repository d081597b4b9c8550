/*
 * Runs the plug-in's effect graph on the audio thread and edits it on the message thread, with the
 * atomic busy flag as the one lock between them. prepareToPlay sizes the buffers for the largest
 * oversampling factor and prepares every node. process cuts the host block into slices of the
 * prepared size, and each slice goes through the I/O stage's input, a depth-first render from the
 * input node, then the stage's output. Edits hold the flag only around the pointer or list change,
 * and addConnection first checks the connection and render-cost limits. Parameter changes and
 * state restores are carried to the message thread when they arrive elsewhere.
 */
#include "pedalboard/graph/EffectsChain.h"

#include "framework/core/ParamIds.h"
#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/ChainStateXml.h"
#include "pedalboard/graph/RenderCostCounter.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/dsp/SpinLock.h"

namespace gsc
{
namespace
{
// Largest factor that buffers and nodes are sized for: with a 512-sample block the work buffer
// gets 512 × 16 = 8192 samples per channel.
constexpr int maxOversamplingFactor = 16;

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

//==============================================================================
EffectsChain::EffectsChain (juce::AudioProcessorValueTreeState& parameters, LatencyCallback callback)
    : latencyCallback (std::move (callback)),
      ioStage (parameters, latencyCallback),
      editFunctions (parameters.undoManager),
      undoManager (parameters.undoManager),
      inputNode (parameters.undoManager),
      outputNode (parameters.undoManager),
      bypassParameter (dynamic_cast<kvb::BoolParameter*> (parameters.getParameter (cmn::ParamIds::bypass)))
{
    // latencyCallback is declared before ioStage, so the stage is built after the callback has
    // been moved into the member.
    jassert (latencyCallback != nullptr);
    editFunctions.bindTo (*this);
    // Reserves room for 100 block pointers, so an add under the busy flag does not reallocate the
    // array until that many are held.
    effects.ensureStorageAllocated (100);
}

EffectsChain::~EffectsChain()
{
    // Listeners come off first, while every block and its parameter tree still exist, so no
    // parameter change reaches the chain during teardown.
    for (auto* node : effects)
        for (auto* p : node->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                node->getParameterTree().removeParameterListener (ranged->getParameterID(), this);

    // The last block added goes first.
    while (! effects.isEmpty())
        effects.removeLast();
}

//==============================================================================
void EffectsChain::lockBusy() noexcept { kvb::lockFlag (busy); }
bool EffectsChain::tryLockBusy() noexcept { return kvb::tryLockFlag (busy); }
void EffectsChain::unlockBusy() noexcept { kvb::unlockFlag (busy); }

// With an undo manager the action is handed over and its result returned; without one it runs once
// here and is deleted when the pointer leaves scope.
bool EffectsChain::perform (juce::UndoManager* um, std::unique_ptr<juce::UndoableAction> action)
{
    if (action == nullptr)
        return false;
    if (um != nullptr)
        return um->perform (action.release());
    return action->perform();
}

//==============================================================================
void EffectsChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // A block size of 0 still gets 1 × 16 = 16 samples; the buffer is only reshaped when its shape
    // differs, so a repeated prepare does not reallocate.
    const auto workSamples = juce::jmax (1, newBlockSize) * maxOversamplingFactor;
    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() != workSamples)
        workBuffer.setSize (2, workSamples);
    // bypassCopy only grows: a later, smaller block size keeps the larger buffer, whose length
    // processSlice checks for each slice.
    if (bypassCopy.getNumChannels() < 2 || bypassCopy.getNumSamples() < newBlockSize)
        bypassCopy.setSize (2, juce::jmax (1, newBlockSize));

    // Reports the oversampling latency on this thread.
    ioStage.prepareToPlay (newSampleRate, newBlockSize);

    oversampledMidi.clear();
    // Reserves 256 bytes of event storage, so that rewriting a few MIDI events on the audio thread
    // need not allocate.
    oversampledMidi.ensureSize (256);

    // prepareEffects needs the flag held: a block arriving meanwhile passes untouched instead of
    // running half-prepared nodes.
    ScopedBusyLock lock (*this);
    prepareEffects();
}

void EffectsChain::prepareNodeForGraph (EffectBase& node)
{
    // Sized for the largest factor first, so that an oversampling switch on the audio thread
    // only recomputes coefficients and state.
    node.reserveNode (sampleRate * maxOversamplingFactor, juce::jmax (1, blockSize) * maxOversamplingFactor);
    // Example: 48 kHz, 512 samples and factor 4 reserve for 768 kHz and 8192 samples, then prepare
    // at 192 kHz and 2048 samples.
    const auto f = getOversamplingFactor();
    node.prepareNode (sampleRate * f, blockSize * f);
}

void EffectsChain::prepareEffects()
{
    // A full prepare drops any settling mute that a previous restart left running.
    graphMute.stop();
    prepareNodeForGraph (inputNode);
    prepareNodeForGraph (outputNode);
    for (int i = effects.size(); --i >= 0;)
        prepareNodeForGraph (*effects.getUnchecked (i));
}

void EffectsChain::restartEffects (double maxMuteSeconds) noexcept
{
    const auto f = getOversamplingFactor();
    const auto rate = sampleRate * f;
    double settleSeconds = 0.0;
    // Each node restarts at the present graph rate and reports how long it needs to settle; the
    // longest of all is kept.
    auto restart = [&] (EffectBase& node) {
        node.restartNode (rate, blockSize * f);
        settleSeconds = juce::jmax (settleSeconds, node.getSettleSeconds());
    };
    restart (inputNode);
    restart (outputNode);
    for (int i = effects.size(); --i >= 0;)
        restart (*effects.getUnchecked (i));

    // Settling here would make this block late: the circuits settle on the signal over the
    // following blocks instead, with the graph's output muted until they have.
    settleSeconds = juce::jmin (settleSeconds, maxMuteSeconds);
    // Zero means no node needs settling, so no mute starts.
    if (settleSeconds > 0.0)
        graphMute.start (rate, settleSeconds);
}

void EffectsChain::resetIOStage() noexcept
{
    ioStage.reset();
}

//==============================================================================
void EffectsChain::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, InputCallback inputCallback)
{
    // Failing the try leaves the host buffer as it came, so this block is heard without the chain,
    // and a pending reset request stays raised for a later block.
    if (! tryLockBusy())
        return;

    // A block whose state went bad starts again from its operating point's prepare.
    if (blockResetPending.exchange (false, std::memory_order_acq_rel))
        restartEffects (safetyResetMuteSeconds);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // Nothing to render, and the stage's per-channel arithmetic has nothing to divide by.
    if (numChannels == 0 || numSamples == 0)
    {
        unlockBusy();
        return;
    }

    // Read once per block, so either every slice of it is bypassed or none is.
    const bool bypassed = ioStage.isBypassed();

    // Host blocks larger than the prepared size are processed in slices that fit the
    // stage's and the graph's buffers, so nothing overruns or grows on the audio thread.
    const auto sliceLength = juce::jmax (1, blockSize);
    // Example: 1200 host samples with 512 prepared give slices of 512, 512 and 176, and sliced is
    // true, so MIDI is rewritten for each slice.
    const auto sliced = numSamples > sliceLength;
    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const auto n = juce::jmin (sliceLength, numSamples - start);
        // The slice refers to the host channels from start onward without copying, so processing
        // it writes into the host buffer.
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start, n);
        processSlice (slice, midi, start, sliced, inputCallback, bypassed);
    }

    unlockBusy();
}

void EffectsChain::processSlice (juce::AudioBuffer<float>& slice, juce::MidiBuffer& hostMidi, int offset,
                                 bool sliced, const InputCallback& inputCallback, bool bypassed)
{
    const auto numChannels = slice.getNumChannels();
    const auto n = slice.getNumSamples();
    // The dry copy is kept only when bypassCopy is long enough for this slice; otherwise the copy
    // and its restore are skipped rather than overrun.
    const auto bypassChannels = bypassCopy.getNumSamples() >= n ? juce::jmin (numChannels, bypassCopy.getNumChannels()) : 0;

    // Saved before the input stage changes the slice and written back after the output stage, so a
    // bypassed block leaves the host channels as they came.
    if (bypassed)
        for (int c = 0; c < bypassChannels; ++c)
            bypassCopy.copyFrom (c, 0, slice, c, 0, n);

    bool switched = false;
    const auto input = ioStage.processInput (slice, switched, inputCallback);
    // The stage reports a change of oversampling factor: the nodes restart at the new rate and
    // mute for their full settle time.
    if (switched)
        restartEffects();

    // Only the reported shape changes: with avoidReallocating the capacity made at prepare stays,
    // and the input of n × factor samples fits in blockSize × 16.
    workBuffer.setSize ((int) input.getNumChannels(), (int) input.getNumSamples(), false, false, true);
    for (int c = 0; c < (int) input.getNumChannels(); ++c)
        workBuffer.copyFrom (c, 0, input.getChannelPointer ((size_t) c), (int) input.getNumSamples());

    // MIDI follows the graph's rate and the slice's start.
    const auto f = ioStage.getOversamplingFactor();
    auto* graphMidi = &hostMidi;
    // The host buffer is used as it is only without oversampling and without slicing. Example: an
    // event at host sample 600 in the slice from 512 with factor 4 lands at (600 − 512) × 4 = 352;
    // events outside the slice are left for their own slice.
    if (! hostMidi.isEmpty() && (f != 1 || sliced))
    {
        oversampledMidi.clear();
        for (const auto m : hostMidi)
            if (m.samplePosition >= offset && m.samplePosition < offset + n)
                oversampledMidi.addEvent (m.data, m.numBytes, (m.samplePosition - offset) * f);
        graphMidi = &oversampledMidi;
    }

    if (auto* out = renderGraph (workBuffer, *graphMidi, bypassed))
    {
        // The mute acts on the graph's output only, before the output stage mixes in the dry
        // share.
        if (graphMute.isActive())
            graphMute.process (*out);
        // The offset is read for each slice, so a change from another thread takes effect at the
        // next slice.
        ioStage.processOutput (*out, slice, outputOffset.load());
    }
    else
    {
        // The pass did not reach the output: the wet signal is silence, the dry share passes.
        workBuffer.clear();
        ioStage.processOutput (workBuffer, slice, 0.0f);
    }

    if (bypassed)
        for (int c = 0; c < bypassChannels; ++c)
            slice.copyFrom (c, 0, bypassCopy, c, 0, n);
}

juce::AudioBuffer<float>* EffectsChain::renderGraph (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi, bool bypassed)
{
    // An empty slot means the pass did not reach the output node.
    outputNode.getPortBuffers().set (0, nullptr);
    bool reached = false;

    // When bypassed, only the output node runs, on the input stage's signal, and the pass always
    // counts as reached.
    if (bypassed)
    {
        renderNode (outputNode, work, reached);
    }
    else
    {
        for (auto* node : effects)
        {
            node->setCurrentMidi (&midi);
            // A block with no connected input but a connected modulation output lies on no path
            // from the input node, so it is rendered here, ahead of the audio pass.
            if (node->getConnectedInputs().isEmpty() && node->hasConnectedModulationOutput())
                renderNode (*node, work, reached);
        }

        renderNode (inputNode, work, reached);

        // Cleared after the pass: the MIDI pointer must not outlive this slice's buffer, and the
        // received-input counts must start from zero for the next pass's joins.
        for (auto* node : effects)
        {
            node->setCurrentMidi (nullptr);
            node->setReceivedInputs (0);
        }
    }

    return reached ? outputNode.getPortBuffers()[0] : nullptr;
}

void EffectsChain::renderNode (EffectBase& node, juce::AudioBuffer<float>& buffer, bool& reached, int depth)
{
    // A path longer than the graph has nodes runs in a cycle, which stored state
    // can describe: stop there instead of recursing without end.
    if (depth > effects.size() + 2)
        return;

    if (&node == &outputNode)
    {
        // The fixed output node ignores its on_off: stored state must not be able to
        // switch off the graph's exit.
        outputNode.process (buffer);
        reached = true;
        return;
    }

    const auto numOutputs = node.getNumOutputPorts();
    // A node without output ports ends its path: it processes the buffer and nothing follows.
    if (numOutputs == 0)
    {
        node.processNode (buffer);
        return;
    }

    // remaining counts the node's outgoing connections over all ports and is counted down as each
    // is followed, so it is 1 only at the very last one.
    int remaining = 0, audioOutputs = 0;
    for (int port = 0; port < numOutputs; ++port)
    {
        remaining += node.getConnections (port).size();
        audioOutputs += node.getOutputPortType (port) == EffectBase::Audio ? 1 : 0;
    }

    // With nothing connected, the node is skipped when it has an audio output and processed only
    // when all its outputs are of another type.
    if (remaining == 0)
    {
        if (audioOutputs == 0)
            node.processNode (buffer);
        return;
    }

    node.processNode (buffer);

    for (int port = 0; port < numOutputs; ++port)
    {
        auto* portBuffer = node.getPortBuffers()[port];
        // A port without a buffer of its own hands on the buffer the node processed in place.
        auto& signal = portBuffer != nullptr ? *portBuffer : buffer;
        const auto& list = node.getConnections (port);

        for (int i = list.size(); --i >= 0;)
        {
            const auto c = list.getUnchecked (i);
            auto& destination = *c.destination;
            const auto destinationInputs = destination.getNumInputPorts();

            // The last connection of all, to a one-input block, passes the signal itself, since
            // this node no longer needs it; earlier ones copy it, as later connections still read
            // it.
            if (remaining == 1 && destinationInputs == 1)
            {
                renderNode (destination, signal, reached, depth + 1);
            }
            else if (destinationInputs == 1)
            {
                // A one-input block gets its own copy in input buffer 0 and renders on it straight
                // away.
                auto& input = destination.getInputBuffers().getReference (0);
                input.makeCopyOf (signal, true);
                renderNode (destination, input, reached, depth + 1);
            }
            else if (juce::isPositiveAndBelow (c.destinationPort, destinationInputs))
            {
                auto& input = destination.getInputBuffers().getReference (c.destinationPort);
                input.makeCopyOf (signal, true);
                destination.setReceivedInputs (destination.getReceivedInputs() + 1);
                if (destination.getReceivedInputs() == destination.getConnectedInputs().size())
                    renderNode (destination, input, reached, depth + 1);
            }
            --remaining;
        }
    }
}

//==============================================================================
void EffectsChain::addEffect (std::unique_ptr<EffectBase>& node)
{
    if (node == nullptr)
        return;

    auto* raw = node.get();
    const auto uid = raw->getTypeUid();

    // A negative number means none is assigned: the block takes the lowest number that no other
    // block of its type uid holds, e.g. 1 when 0 and 2 are taken. The search ends, since at most
    // effects.size() numbers can be in use.
    if (raw->getInstanceNumber() < 0)
    {
        for (int candidate = 0;; ++candidate)
        {
            bool used = false;
            for (auto* other : effects)
                used = used || (other->getInstanceNumber() == candidate && other->getTypeUid() == uid);
            if (! used)
            {
                raw->setInstanceNumber (candidate);
                break;
            }
        }
    }

    // Every block reads tempo from the chain's shared atomic.
    raw->setTempoSource (&hostTempo);

    // Prepared before it enters the array, so it never overlaps its own rendering.
    prepareNodeForGraph (*raw);

    {
        ScopedBusyLock lock (*this);
        // The audio thread may have switched the graph's rate since: a node that
        // was prepared for another rate or size is prepared again before it can run.
        const auto f = getOversamplingFactor();
        if (raw->getPreparedSampleRate() != sampleRate * f || raw->getPreparedBlockSize() != blockSize * f)
            prepareNodeForGraph (*raw);
        // Ownership moves into the array only while the flag is held, so the audio thread never
        // sees a half-added block.
        effects.add (node.release());
    }

    juce::StringArray registered;
    // registered keeps the chain from listening twice to one ID that several parameters share.
    for (auto* p : raw->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! registered.contains (ranged->getParameterID()))
            {
                registered.add (ranged->getParameterID());
                raw->getParameterTree().addParameterListener (ranged->getParameterID(), this);
            }

    // Announced after the flag is released, with the block already in the graph.
    effectAdded (raw);
}

void EffectsChain::removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& out)
{
    if (node == nullptr)
        return;

    // Outgoing connections are removed first, each as an action on the chain's undo manager;
    // connections into the node are not touched here.
    removeConnectionsFrom (node, undoManager);
    // Listeners hear of the removal while the block is still in the array.
    effectRemoved (node);

    for (auto* p : node->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            node->getParameterTree().removeParameterListener (ranged->getParameterID(), this);

    std::unique_ptr<EffectBase> previous;
    {
        ScopedBusyLock lock (*this);
        // A reset number lets a later add of this block pick a free number again.
        node->setInstanceNumber (-1);
        const auto index = effects.indexOf (node);
        previous = std::move (out);
        if (index >= 0)
            out.reset (effects.removeAndReturn (index));
    }
    previous.reset(); // whatever `out` held dies outside the lock

    // Released after the flag is dropped, when the audio thread can no longer reach the block.
    if (out != nullptr)
        out->releaseNode();
}

void EffectsChain::removeConnectionsFrom (EffectBase* node, juce::UndoManager* um)
{
    if (node == nullptr)
        return;

    for (int port = 0; port < node->getNumOutputPorts(); ++port)
    {
        while (! node->getConnections (port).isEmpty())
        {
            const auto before = node->getConnections (port).size();
            // The last connection is removed each time, so the list shrinks from its end.
            const auto last = node->getConnections (port).getLast();
            perform (um, std::make_unique<AddOrRemoveConnection> (*this, last, true));

            // An undo manager refuses performs while it undoes or redoes: take the
            // connection out directly rather than leave it pointing at a node
            // that is leaving the graph.
            if (node->getConnections (port).size() >= before)
                removeConnection (last);
            // If neither the action nor the direct removal shrank the list, the port is left as it
            // is, so the loop cannot spin.
            if (node->getConnections (port).size() >= before)
                break;
        }
    }
}

bool EffectsChain::addConnection (const ConnectionInfo& c)
{
    // A null end or a source port out of range is refused without a log line.
    if (c.source == nullptr || c.destination == nullptr || ! juce::isPositiveAndBelow (c.sourcePort, c.source->getNumOutputPorts()))
        return false;

    // Decided here, on the message thread, so that the audio thread never meets a graph whose
    // render pass would not finish in time.
    const auto& list = c.source->getConnections (c.sourcePort);
    juce::String refusal;
    // The checks run cheapest first; the render cost, which builds a count of the whole graph, is
    // computed only when the others pass.
    if (list.contains (c))
        refusal = "it is there already";
    else if (list.size() >= maxConnectionsPerPort)
        refusal = "its port has " + juce::String (maxConnectionsPerPort) + " connections, the most a port may have";
    else if (countConnections() >= maxConnections)
        refusal = "the graph has " + juce::String (maxConnections) + " connections, the most it may have";
    else if (getRenderCost (&c) > maxRenderCost)
        refusal = "the graph's render work per block would pass its limit";

    if (refusal.isNotEmpty())
    {
        juce::Logger::writeToLog ("A connection of the effect graph was not added: " + refusal + ".");
        return false;
    }

    {
        // Only the list change holds the flag; the checks and the signal run outside it.
        ScopedBusyLock lock (*this);
        c.source->addConnection (c);
    }
    connectionAdded (c);
    return true;
}

int EffectsChain::countConnections() const noexcept
{
    // Counts the outgoing connections of the input node and of every block; the output node's are
    // not added.
    auto n = inputNode.getNumConnections();
    for (auto* node : effects)
        n += node->getNumConnections();
    return n;
}

int EffectsChain::getRenderCost (const ConnectionInfo* extra) const
{
    RenderCostCounter counter;
    // Blocks are added first and in array order, so numberOf can use a block's array index as its
    // counter number; the input and output take the numbers addNode returns after them.
    for (auto* node : effects)
        counter.addNode (node->getNumInputPorts(), node->getNumOutputPorts());
    const auto input = counter.addNode (inputNode.getNumInputPorts(), inputNode.getNumOutputPorts());
    const auto output = counter.addNode (outputNode.getNumInputPorts(), outputNode.getNumOutputPorts());

    auto numberOf = [&] (const EffectBase* node) {
        if (node == &inputNode)
            return input;
        if (node == &outputNode)
            return output;
        // A node that is not in the graph gives -1.
        return effects.indexOf (node);
    };
    auto isModulationOutput = [] (const ConnectionInfo& c) {
        return c.source->getCategory() == EffectBase::modulationSource
               && c.source->getOutputPortType (c.sourcePort) == EffectBase::Modulation;
    };
    auto add = [&] (const ConnectionInfo& c) {
        const auto source = numberOf (c.source);
        counter.connect (source, c.sourcePort, numberOf (c.destination), c.destinationPort);
        // A modulation source renders before the input's pass; counted whether or not it has
        // inputs, so that adding one never lowers the count.
        if (isModulationOutput (c))
            counter.renderFirst (source);
    };

    auto addAllFrom = [&] (const EffectBase& node) {
        for (int port = 0; port < node.getNumOutputPorts(); ++port)
            for (const auto& c : node.getConnections (port))
                add (c);
    };
    for (auto* node : effects)
        addAllFrom (*node);
    addAllFrom (inputNode);
    // extra is counted only when both of its ends are set.
    if (extra != nullptr && extra->source != nullptr && extra->destination != nullptr)
        add (*extra);

    return counter.count (input, output, renderDepthLimit (effects.size()), maxRenderCost);
}

// Example: with fewer blocks than ChainStateXml::maxBlocks the limit is maxBlocks + 2 and stays
// the same as blocks are added up to that count; with more it follows effects.size() + 2, as
// renderNode does.
int EffectsChain::renderDepthLimit (int numBlocks) noexcept
{
    // The render pass stops at effects.size() + 2; counting with the most blocks a stored graph
    // may hold keeps the count from growing when a block joins a graph with a cycle.
    return juce::jmax (numBlocks, ChainStateXml::maxBlocks) + 2;
}

juce::String EffectsChain::checkStateXml (const juce::XmlElement& element) const
{
    return ChainStateXml::check (*this, element);
}

void EffectsChain::removeConnection (const ConnectionInfo& c)
{
    if (c.source != nullptr)
    {
        ScopedBusyLock lock (*this);
        c.source->removeConnection (c);
    }
    // connectionRemoved is emitted even when the source is null and nothing was removed.
    connectionRemoved (c);
}

//==============================================================================
bool EffectsChain::isPresetDirty() const
{
    return presetLink.isDirty != nullptr ? presetLink.isDirty() : true;
}

void EffectsChain::setPresetDirty (bool dirty)
{
    if (presetLink.setDirty != nullptr)
        presetLink.setDirty (dirty);
}

void EffectsChain::markPresetDirty()
{
    // Only a clean preset is marked, so listeners are told once per change from clean to dirty;
    // without a link nothing happens.
    if (presetLink.isDirty != nullptr && ! presetLink.isDirty())
        setPresetDirty (true);
}

void EffectsChain::parameterChanged (const juce::String&, float)
{
    // On the message thread the mark is made at once.
    if (isMessageThread())
    {
        markPresetDirty();
        return;
    }

    // Host automation may change parameters on every audio block: one pending
    // mark is enough, and posting must not allocate.
    if (! dirtyMarkPosted.exchange (true))
        if (! deferred.tryPost ([this] {
                // Cleared before the mark, so a change arriving during it posts a new mark.
                dirtyMarkPosted.store (false);
                markPresetDirty();
            }))
            dirtyMarkPosted.store (false);
}

//==============================================================================
bool EffectsChain::isChainStateXml (const juce::XmlElement* element)
{
    return ChainStateXml::isChainStateXml (element);
}

std::unique_ptr<juce::XmlElement> EffectsChain::createStateXml (bool forPreset) const
{
    return ChainStateXml::create (*this, forPreset);
}

void EffectsChain::restoreStateXml (juce::UndoManager* um, const juce::XmlElement& element,
                                    const kvb::Version& stateVersion, bool presetLoad)
{
    ChainStateXml::restore (*this, um, element, stateVersion, presetLoad);
}

void EffectsChain::restoreState (juce::UndoManager* um, const juce::XmlElement* element,
                                 const kvb::Version& stateVersion, bool immediately,
                                 std::shared_ptr<juce::WaitableEvent> done)
{
    // A null element restores nothing.
    if (element == nullptr)
        return;

    if (immediately)
    {
        // Runs at once on the caller's thread as a preset load, and so inside the caller's
        // transaction.
        restoreStateXml (um, *element, stateVersion, true);
        return;
    }

    // The element is copied, so the caller's may be gone before the queued rebuild runs; done is
    // moved into the task, which keeps it alive.
    auto task = [this, um, stateVersion, done = std::move (done), copy = std::make_shared<juce::XmlElement> (*element)] {
        // A deferred rebuild is not a preset load, so it opens a transaction of its own.
        restoreStateXml (um, *copy, stateVersion, false);
        if (done != nullptr)
            done->signal();
    };

    // On the message thread the rebuild runs now, before restoreState returns; otherwise it waits
    // in the deferred queue for runDeferredWork.
    if (isMessageThread())
        task();
    else
        deferred.post (std::move (task));
}

} // namespace gsc
