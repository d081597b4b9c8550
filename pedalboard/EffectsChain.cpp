/*
 * Runs a graph of effect blocks between a fixed input node and output node. The message thread
 * adds, removes and connects blocks while holding a spin flag; the audio thread's process only
 * tries that flag, and when it is taken the host buffer is left as it came. process cuts host
 * blocks into prepared-size slices, passes each through the I/O stage (which may oversample),
 * renders the graph by recursing from the input node along connections, and gives the output
 * node's buffer back to the stage. Outside edits go through lambdas installed into the edit
 * functions, each step an undoable action; state is kept in an "effect_chain" XML element whose
 * connections name blocks by index.
 */
#include "pedalboard/EffectsChain.h"

#include "framework/ParamIds.h"
#include "pedalboard/AddOrRemoveConnection.h"
#include "pedalboard/AddOrRemoveEffect.h"
#include "pedalboard/EffectTypeRegistry.h"
#include "plugin_base/BoolParameter.h"
#include "plugin_base/SpinLock.h"

#include <algorithm>
#include <map>
#include <optional>

namespace gsc
{
namespace
{
// Names that restoreStateXml reads back; writer and reader must use the same ones.
const juce::Identifier effectChainTag { "effect_chain" };
const juce::Identifier effectTag { "effect" };
const juce::Identifier uidId { "uid" };
const juce::Identifier instId { "inst" };
const juce::Identifier nameId { "name" };
// Dropped from each block's parameters when a preset is written.
const juce::Identifier forwardingSlotId { "forwarding_params_slot_index" };

// The largest factor the work buffer is sized for: prepareToPlay reserves blockSize times this, so
// processSlice can resize within it.
constexpr int maxOversamplingFactor = 16;

// Example: port 2 gives "port_2".
juce::String portTag (int port) { return "port_" + juce::String (port); }

// Parameter changes and deferred restores run directly only when this holds; otherwise they are
// posted.
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

//==============================================================================
EffectsChain::EffectsChain (ChainEditFunctions& functions,
                            juce::AudioProcessorValueTreeState& parameters,
                            LatencyCallback callback)
    : EffectsChain (nullptr, &functions, parameters, std::move (callback))
{
}

// Without outside edit functions the chain owns a set bound to the parameters' undo manager.
EffectsChain::EffectsChain (juce::AudioProcessorValueTreeState& parameters, LatencyCallback callback)
    : EffectsChain (std::make_unique<ChainEditFunctions> (parameters.undoManager), nullptr, parameters, std::move (callback))
{
}

EffectsChain::EffectsChain (std::unique_ptr<ChainEditFunctions> owned, ChainEditFunctions* external,
                            juce::AudioProcessorValueTreeState& parameters, LatencyCallback callback)
    : ownedEditFunctions (std::move (owned)),
      latencyCallback (std::move (callback)),
      ioStage (parameters, latencyCallback),
      editFunctions (external != nullptr ? *external : *ownedEditFunctions),
      undoManager (parameters.undoManager),
      inputNode (parameters.undoManager),
      outputNode (parameters.undoManager),
      bypassParameter (dynamic_cast<kvb::BoolParameter*> (parameters.getParameter (cmn::ParamIds::bypass)))
{
    // The I/O stage reports latency through this callback, so it must be set.
    jassert (latencyCallback != nullptr);
    // The edit lambdas capture this context's pointer, and the context lives as long as the chain.
    editContext = std::make_unique<EditContext> (EditContext { *this, undoManager });
    installEditFunctions();
    // Room for 100 blocks before the array has to grow.
    effects.ensureStorageAllocated (100);
}

EffectsChain::~EffectsChain()
{
    // The edit functions outlive the chain in the processor's record: make them inert.
    editFunctions.addEffect = nullptr;
    editFunctions.replaceEffect = nullptr;
    editFunctions.insertEffect = nullptr;

    // The listeners added in addEffect are taken off before the blocks are destroyed.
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
// Never waits: the audio thread uses it to skip a block instead of stalling behind an edit.
bool EffectsChain::tryLockBusy() noexcept { return kvb::tryLockFlag (busy); }
void EffectsChain::unlockBusy() noexcept { kvb::unlockFlag (busy); }

// With an undo manager the action is handed over and recorded; without one it runs once and is
// destroyed on return. A null action returns false.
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

    // Example: a 512-sample block gives a 2-channel, 8192-sample work buffer, enough for 16 times
    // oversampling; a block size of 0 still gets 16 samples.
    const auto workSamples = juce::jmax (1, newBlockSize) * maxOversamplingFactor;
    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() != workSamples)
        workBuffer.setSize (2, workSamples);
    // bypassCopy only grows; it holds the dry input of a bypassed slice.
    if (bypassCopy.getNumChannels() < 2 || bypassCopy.getNumSamples() < newBlockSize)
        bypassCopy.setSize (2, juce::jmax (1, newBlockSize));

    // Reports the oversampling latency on this thread.
    ioStage.prepareToPlay (newSampleRate, newBlockSize);

    oversampledMidi.clear();
    // Cleared and reserved here, off the audio thread, so filling it in processSlice seldom
    // allocates.
    oversampledMidi.ensureSize (256);

    // Taken so process cannot render a block while it is being prepared.
    ScopedBusyLock lock (*this);
    prepareEffects();
}

void EffectsChain::prepareNodeForGraph (EffectBase& node)
{
    // Blocks run at the graph's rate. Example: 44100 Hz, 512 samples and a factor of 4 prepare
    // each node for 176400 Hz and 2048 samples.
    const auto f = getOversamplingFactor();
    node.prepareNode (sampleRate * f, blockSize * f);
}

void EffectsChain::prepareEffects()
{
    prepareNodeForGraph (inputNode);
    prepareNodeForGraph (outputNode);
    // Covers every block in the array, back to front, after both fixed nodes.
    for (int i = effects.size(); --i >= 0;)
        prepareNodeForGraph (*effects.getUnchecked (i));
}

void EffectsChain::resetEffects() noexcept
{
    // A block whose state went bad starts again from a fresh prepare, as after
    // an oversampling switch.
    prepareEffects();
}

void EffectsChain::resetIOStage() noexcept
{
    ioStage.reset();
}

//==============================================================================
void EffectsChain::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, InputCallback inputCallback)
{
    // An edit holds the flag: this block passes through unprocessed.
    if (! tryLockBusy())
        return;

    // A reset asked for from another thread runs here, on the audio thread, while the flag is
    // held.
    if (blockResetPending.exchange (false, std::memory_order_acq_rel))
        resetEffects();

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // Nothing to render, and the stage's per-channel arithmetic has nothing to divide by.
    if (numChannels == 0 || numSamples == 0)
    {
        unlockBusy();
        return;
    }

    const bool bypassed = ioStage.isBypassed();

    // Host blocks larger than the prepared size are processed in slices that fit the
    // stage's and the graph's buffers, so nothing overruns or grows on the audio thread.
    const auto sliceLength = juce::jmax (1, blockSize);
    const auto sliced = numSamples > sliceLength;
    // Example: a 1000-sample host block with blockSize 256 gives slices of 256, 256, 256 and 232
    // starting at 0, 256, 512 and 768.
    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const auto n = juce::jmin (sliceLength, numSamples - start);
        // The slice points into the host buffer at start; no samples are copied.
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
    // The dry copy is taken only when bypassCopy holds the whole slice; otherwise bypassChannels
    // is 0 and the slice keeps what the stage wrote.
    const auto bypassChannels = bypassCopy.getNumSamples() >= n ? juce::jmin (numChannels, bypassCopy.getNumChannels()) : 0;

    if (bypassed)
        for (int c = 0; c < bypassChannels; ++c)
            bypassCopy.copyFrom (c, 0, slice, c, 0, n);

    bool switched = false;
    const auto input = ioStage.processInput (slice, switched, inputCallback);
    // When the stage switches its oversampling factor, every node is prepared for the new rate
    // before this slice renders.
    if (switched)
        prepareEffects();

    // The last argument keeps the allocation made in prepareToPlay instead of reallocating.
    workBuffer.setSize ((int) input.getNumChannels(), (int) input.getNumSamples(), false, false, true);
    for (int c = 0; c < (int) input.getNumChannels(); ++c)
        workBuffer.copyFrom (c, 0, input.getChannelPointer ((size_t) c), (int) input.getNumSamples());

    // MIDI follows the graph's rate and the slice's start.
    const auto f = ioStage.getOversamplingFactor();
    auto* graphMidi = &hostMidi;
    // Events are copied only when positions must change: those inside this slice are shifted to
    // its start and scaled by the factor. Example: an event at 300 in the second 256-sample slice
    // at factor 2 lands at (300 - 256) * 2 = 88. Otherwise the host's buffer is used unchanged.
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
        ioStage.processOutput (*out, slice, outputOffset.load());
    }
    else
    {
        // The pass did not reach the output: the wet signal is silence, the dry share passes.
        workBuffer.clear();
        ioStage.processOutput (workBuffer, slice, 0.0f);
    }

    // A bypassed slice ends as its dry input, whatever the stage wrote; the graph ran only its
    // output node.
    if (bypassed)
        for (int c = 0; c < bypassChannels; ++c)
            slice.copyFrom (c, 0, bypassCopy, c, 0, n);
}

juce::AudioBuffer<float>* EffectsChain::renderGraph (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi, bool bypassed)
{
    // An empty slot means the pass did not reach the output node.
    outputNode.getPortBuffers().set (0, nullptr);
    bool reached = false;

    // Bypassed, only the output node runs, on the stage's input.
    if (bypassed)
    {
        renderNode (outputNode, work, reached);
    }
    else
    {
        for (auto* node : effects)
        {
            node->setCurrentMidi (&midi);
            // Blocks with no connected inputs but a connected modulation output cannot be reached
            // from the input node, so they are rendered on their own first.
            if (node->getConnectedInputs().isEmpty() && node->hasConnectedModulationOutput())
                renderNode (*node, work, reached);
        }

        renderNode (inputNode, work, reached);

        // MIDI pointers and input counters are cleared after each pass, so the next pass counts
        // from zero and no block keeps a pointer to this slice's MIDI.
        for (auto* node : effects)
        {
            node->setCurrentMidi (nullptr);
            node->setReceivedInputs (0);
        }
    }

    // The output node's first port buffer when the pass reached it, else null.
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

    // A node without output ports ends the path here.
    const auto numOutputs = node.getNumOutputPorts();
    if (numOutputs == 0)
    {
        node.processNode (buffer);
        return;
    }

    // remaining counts the node's outgoing connections over all ports; audioOutputs counts its
    // ports that carry audio.
    int remaining = 0, audioOutputs = 0;
    for (int port = 0; port < numOutputs; ++port)
    {
        remaining += node.getConnections (port).size();
        audioOutputs += node.getOutputPortType (port) == EffectBase::Audio ? 1 : 0;
    }

    // With nothing connected, a node whose outputs are all non-audio is still processed; one with
    // an unconnected audio output is skipped.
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
        // A port without a buffer of its own carries the buffer the node was processed in.
        auto& signal = portBuffer != nullptr ? *portBuffer : buffer;
        const auto& list = node.getConnections (port);

        for (int i = list.size(); --i >= 0;)
        {
            const auto c = list.getUnchecked (i);
            auto& destination = *c.destination;
            const auto destinationInputs = destination.getNumInputPorts();

            // Only the last connection to be handled, into a single-input destination, renders in
            // place on this buffer; earlier ones get a copy, since the buffer is still needed.
            // Example: two single-input destinations: the first handled gets a copy, the second
            // the buffer itself.
            if (remaining == 1 && destinationInputs == 1)
            {
                renderNode (destination, signal, reached, depth + 1);
            }
            else if (destinationInputs == 1)
            {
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

    // A block without an instance number gets the smallest one no other block of its type uses.
    // Example: instances 0 and 2 present give 1.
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

    raw->setTempoSource (&hostTempo);

    // Prepared before it enters the array, so it never overlaps its own rendering.
    prepareNodeForGraph (*raw);

    {
        // The flag covers only the re-check and the append; the listeners and effectAdded run
        // after it is released.
        ScopedBusyLock lock (*this);
        // The audio thread may have switched the graph's rate since: a node that
        // was prepared for another rate or size is prepared again before it can run.
        const auto f = getOversamplingFactor();
        if (raw->getPreparedSampleRate() != sampleRate * f || raw->getPreparedBlockSize() != blockSize * f)
            prepareNodeForGraph (*raw);
        effects.add (node.release());
    }

    juce::StringArray registered;
    // Each parameter ID is registered once, even when several parameters share it.
    for (auto* p : raw->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! registered.contains (ranged->getParameterID()))
            {
                registered.add (ranged->getParameterID());
                raw->getParameterTree().addParameterListener (ranged->getParameterID(), this);
            }

    effectAdded (raw);
}

void EffectsChain::removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& out)
{
    if (node == nullptr)
        return;

    // Connections leave first, through the chain's undo manager, so none points at the block once
    // it is out of the array.
    removeConnectionsFrom (node, undoManager);
    effectRemoved (node);

    for (auto* p : node->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            node->getParameterTree().removeParameterListener (ranged->getParameterID(), this);

    std::unique_ptr<EffectBase> previous;
    {
        ScopedBusyLock lock (*this);
        // Instance -1 lets addEffect number the block afresh if it returns.
        node->setInstanceNumber (-1);
        const auto index = effects.indexOf (node);
        previous = std::move (out);
        if (index >= 0)
            out.reset (effects.removeAndReturn (index));
    }
    previous.reset(); // whatever `out` held dies outside the lock

    // Released after it left the array and outside the flag, so the audio thread cannot render it
    // during release.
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
            // Each step takes the last connection; comparing sizes shows whether the undoable
            // removal went through.
            const auto before = node->getConnections (port).size();
            const auto last = node->getConnections (port).getLast();
            perform (um, std::make_unique<AddOrRemoveConnection> (*this, last, true));

            // An undo manager refuses performs while it undoes or redoes: take the
            // connection out directly rather than leave it pointing at a node
            // that is leaving the graph.
            if (node->getConnections (port).size() >= before)
                removeConnection (last);
            // When neither way removed it, the loop stops instead of spinning.
            if (node->getConnections (port).size() >= before)
                break;
        }
    }
}

void EffectsChain::addConnection (const ConnectionInfo& c)
{
    if (c.source == nullptr || c.destination == nullptr)
        return;
    {
        // A source's connection list changes only under the flag, since the audio thread walks it
        // while rendering.
        ScopedBusyLock lock (*this);
        c.source->addConnection (c);
    }
    connectionAdded (c);
}

void EffectsChain::removeConnection (const ConnectionInfo& c)
{
    if (c.source != nullptr)
    {
        ScopedBusyLock lock (*this);
        c.source->removeConnection (c);
    }
    connectionRemoved (c);
}

//==============================================================================
bool EffectsChain::isPresetDirty() const
{
    // Without a link the preset counts as dirty.
    return presetLink.isDirty != nullptr ? presetLink.isDirty() : true;
}

void EffectsChain::setPresetDirty (bool dirty)
{
    if (presetLink.setDirty != nullptr)
        presetLink.setDirty (dirty);
}

void EffectsChain::markPresetDirty()
{
    // Only a clean-to-dirty change calls setDirty, so repeated changes call it once.
    if (presetLink.isDirty != nullptr && ! presetLink.isDirty())
        setPresetDirty (true);
}

void EffectsChain::parameterChanged (const juce::String&, float)
{
    if (isMessageThread())
    {
        markPresetDirty();
        return;
    }

    // Host automation may change parameters on every audio block: one pending
    // mark is enough, and posting must not allocate.
    if (! dirtyMarkPosted.exchange (true))
        if (! deferred.tryPost ([this] {
                // Cleared before marking, so a change during the mark posts again; a failed post
                // clears it too so a later change can retry.
                dirtyMarkPosted.store (false);
                markPresetDirty();
            }))
            dirtyMarkPosted.store (false);
}

//==============================================================================
void EffectsChain::installEditFunctions()
{
    auto* context = editContext.get();

    auto connectionsInto = [context] (EffectBase* target) {
        // Every connection that ends at target, source by source: the array's
        // nodes in order, then the input node; ports ascending, lists last to first.
        std::vector<ConnectionInfo> found;
        auto scan = [&found, target] (EffectBase* source) {
            // The target's own outputs are skipped, so a self-connection is not counted.
            if (source == target)
                return;
            for (int port = 0; port < source->getNumOutputPorts(); ++port)
            {
                const auto& list = source->getConnections (port);
                for (int i = list.size(); --i >= 0;)
                    if (list.getUnchecked (i).destination == target)
                        found.push_back (list.getUnchecked (i));
            }
        };
        for (auto* n : context->chain.getEffects())
            scan (n);
        scan (&context->chain.getInputNode());
        return found;
    };

    auto connectionsFrom = [] (EffectBase* source) {
        std::vector<ConnectionInfo> found;
        for (int port = 0; port < source->getNumOutputPorts(); ++port)
        {
            const auto& list = source->getConnections (port);
            for (int i = list.size(); --i >= 0;)
                found.push_back (list.getUnchecked (i));
        }
        return found;
    };

    // Every step goes through the context's undo manager; ownership of the action passes into
    // perform.
    auto doPerform = [context] (juce::UndoableAction* action) {
        return perform (context->undoManager, std::unique_ptr<juce::UndoableAction> (action));
    };

    // Each edit opens a new transaction first, so its steps undo as one.
    editFunctions.addEffect = [context, doPerform] (std::unique_ptr<EffectBase> node) {
        if (node == nullptr)
            return;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});
        doPerform (new AddOrRemoveEffect (context->chain, std::move (node)));
    };

    editFunctions.replaceEffect = [context, doPerform, connectionsInto, connectionsFrom] (std::unique_ptr<EffectBase> newNode,
                                                                                          EffectBase* oldNode) {
        auto& chain = context->chain;
        // A block not in the chain is ignored.
        if (oldNode == nullptr || chain.indexOf (oldNode) < 0)
            return;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});

        if (newNode != nullptr)
        {
            auto* added = newNode.get();
            added->setPosition (oldNode->getXPosition(), oldNode->getYPosition());
            doPerform (new AddOrRemoveEffect (chain, std::move (newNode)));

            // Each incoming connection moves to the new block, port for port; one already from the
            // new block is skipped. Example: A to old port 1 becomes A to new port 1.
            for (const auto& c : connectionsInto (oldNode))
            {
                if (c.source == added)
                    continue;
                doPerform (new AddOrRemoveConnection (chain, c, true));
                doPerform (new AddOrRemoveConnection (chain, { c.source, c.sourcePort, added, c.destinationPort }, false));
            }
            for (const auto& c : connectionsFrom (oldNode))
            {
                doPerform (new AddOrRemoveConnection (chain, c, true));
                doPerform (new AddOrRemoveConnection (chain, { added, c.sourcePort, c.destination, c.destinationPort }, false));
            }
        }
        else
        {
            // Bridge from the first incoming connection (the input node's first),
            // and take out every other incoming one so nothing points at the
            // removed node.
            auto incoming = connectionsInto (oldNode);
            // Connections from the input node move to the front, keeping their order, so the
            // bridge starts at the input node whenever it feeds the old block.
            std::stable_partition (incoming.begin(), incoming.end(),
                                   [&chain] (const ConnectionInfo& c) { return c.source == &chain.getInputNode(); });

            std::optional<ConnectionInfo> bridgeFrom;
            if (! incoming.empty())
                bridgeFrom = incoming.front();
            for (const auto& c : incoming)
                doPerform (new AddOrRemoveConnection (chain, c, true));

            // Each outgoing connection is replaced by one from the bridge's source to the same
            // destination and port; with no incoming connection the outputs are only dropped.
            // Example: A to old, old to B and old to C become A to B and A to C.
            for (const auto& c : connectionsFrom (oldNode))
            {
                doPerform (new AddOrRemoveConnection (chain, c, true));
                if (bridgeFrom)
                    doPerform (new AddOrRemoveConnection (
                        chain, { bridgeFrom->source, bridgeFrom->sourcePort, c.destination, c.destinationPort }, false));
            }
        }

        // The block leaves last, after all its connections, in the same transaction.
        doPerform (new AddOrRemoveEffect (chain, oldNode));
    };

    // Splits connection c: it is removed, the block added, c's source wired to the block's input 0
    // and the block's output 0 to c's destination. Example: A to B becomes A to N to B.
    editFunctions.insertEffect = [context, doPerform] (std::unique_ptr<EffectBase> node, ConnectionInfo c) {
        if (node == nullptr)
            return;
        auto& chain = context->chain;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});
        auto* added = node.get();
        doPerform (new AddOrRemoveConnection (chain, c, true));
        doPerform (new AddOrRemoveEffect (chain, std::move (node)));
        doPerform (new AddOrRemoveConnection (chain, { c.source, c.sourcePort, added, 0 }, false));
        doPerform (new AddOrRemoveConnection (chain, { added, 0, c.destination, c.destinationPort }, false));
    };
}

//==============================================================================
bool EffectsChain::isChainStateXml (const juce::XmlElement* element)
{
    return element != nullptr && element->hasTagName (effectChainTag.toString());
}

std::unique_ptr<juce::XmlElement> EffectsChain::createStateXml (bool forPreset) const
{
    // Blocks are written in array order, then the input and output nodes; a destination is stored
    // as its index in the array, which is -1 for a node outside it, such as the output node.
    auto root = std::make_unique<juce::XmlElement> (effectChainTag);

    auto writeNode = [&] (EffectBase& node) {
        auto* e = root->createNewChildElement (effectTag);
        e->setAttribute (uidId, node.getTypeUid());
        e->setAttribute (instId, node.getInstanceNumber());
        e->setAttribute (nameId, node.getName());

        auto params = node.writeState();
        if (forPreset)
            params->removeAttribute (forwardingSlotId);
        e->addChildElement (params.release());

        for (int port = 0; port < node.getNumOutputPorts(); ++port)
        {
            const auto& list = node.getConnections (port);
            if (list.isEmpty())
                continue;
            auto* p = e->createNewChildElement (portTag (port));
            for (int j = 0; j < list.size(); ++j)
            {
                const auto& c = list.getReference (j);
                p->setAttribute ("connection_" + juce::String (j), effects.indexOf (c.destination));
                p->setAttribute ("connection_end_" + juce::String (j), c.destinationPort);
            }
        }
    };

    for (auto* node : effects)
        writeNode (*node);
    writeNode (const_cast<InputProcessor&> (inputNode));
    writeNode (const_cast<OutputProcessor&> (outputNode));
    return root;
}

void EffectsChain::restoreStateXml (juce::UndoManager* um, const juce::XmlElement& element,
                                    const kvb::Version& stateVersion, bool presetLoad)
{
    // Forwarding is suppressed for the restore and set back afterwards; the host is told of
    // changed parameters only when it was not suppressed before.
    const bool wasSuppressed = forwardingLink.isSuppressed != nullptr && forwardingLink.isSuppressed();
    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (true);

    // Outside a preset load the whole restore is one undo transaction.
    if (! presetLoad && um != nullptr)
        um->beginNewTransaction ({});

    // Connections go first, on the same undo manager as the node removals that
    // own their nodes, so no recorded step can outlive a node it refers to.
    for (int i = 0; i < effects.size(); ++i)
        removeConnectionsFrom (effects.getUnchecked (i), um);
    removeConnectionsFrom (&inputNode, um);

    // A refused removal (an undo manager that is busy undoing) must not spin forever.
    while (! effects.isEmpty())
    {
        const auto before = effects.size();
        perform (um, std::make_unique<AddOrRemoveEffect> (*this, effects.getLast()));
        if (effects.size() >= before)
            break;
    }

    struct PendingPort
    {
        EffectBase* source;
        int port;
        std::vector<std::pair<int, int>> targets; // stored index, destination port
    };
    std::vector<PendingPort> pending;

    // Stored indices are positions among the written blocks; a skipped element
    // keeps its position, mapped to no node, so later indices still find theirs.
    std::map<int, EffectBase*> restoredAt;
    int writtenIndex = 0;

    // With fullState false only positions are read from the first child; connections are read
    // either way and made later, once every block exists.
    auto readInto = [&] (EffectBase& node, const juce::XmlElement& e, bool fullState) {
        if (auto* first = e.getFirstChildElement())
        {
            if (fullState)
                node.readState (first, stateVersion, true);
            else
                node.readPositions (first);
        }
        for (int port = 0; port < node.getNumOutputPorts(); ++port)
        {
            auto* p = e.getChildByName (portTag (port));
            if (p == nullptr)
                continue;
            PendingPort entry { &node, port, {} };
            // Attributes come in connection_j and connection_end_j pairs; an odd one left over is
            // ignored.
            const auto pairs = p->getNumAttributes() / 2;
            for (int j = 0; j < pairs; ++j)
                entry.targets.emplace_back (p->getIntAttribute ("connection_" + juce::String (j), 0),
                                            p->getIntAttribute ("connection_end_" + juce::String (j), 0));
            pending.push_back (std::move (entry));
        }
    };

    for (auto* e : element.getChildWithTagNameIterator (effectTag.toString()))
    {
        const auto uid = e->getStringAttribute (uidId);
        const auto inst = e->getIntAttribute (instId, -1);

        if (uid == InputProcessor::typeUid)
        {
            // The fixed nodes take their full state only outside a preset load; a preset sets only
            // their positions.
            readInto (inputNode, *e, ! presetLoad);
            continue;
        }
        if (uid == OutputProcessor::typeUid)
        {
            readInto (outputNode, *e, ! presetLoad);
            continue;
        }

        // Example: elements with uids X, empty and Y get positions 0, 1 and 2, so connections
        // stored as 2 still find Y.
        const auto position = writtenIndex++;
        if (uid.isEmpty())
            continue;

        auto block = editFunctions.createEffect (uid);
        if (block == nullptr)
            continue;

        auto* raw = block.get();
        raw->setInstanceNumber (inst);
        readInto (*raw, *e, true);
        perform (um, std::make_unique<AddOrRemoveEffect> (*this, std::move (block)));

        // A refused add leaves the block out, and its pending ports are dropped so no connection
        // refers to it.
        if (effects.contains (raw))
            restoredAt[position] = raw;
        else
            std::erase_if (pending, [raw] (const PendingPort& p) { return p.source == raw; });
    }

    for (const auto& entry : pending)
    {
        if (entry.source != &inputNode && ! effects.contains (entry.source))
            continue;

        for (const auto& [index, destinationPort] : entry.targets)
        {
            EffectBase* destination = nullptr;
            // -1 is what createStateXml writes for the output node.
            if (index == -1)
                destination = &outputNode;
            else if (const auto it = restoredAt.find (index); it != restoredAt.end())
                destination = it->second;

            // A missing destination, a connection to itself or an out-of-range port is skipped.
            if (destination == nullptr || destination == entry.source
                || ! juce::isPositiveAndBelow (destinationPort, destination->getNumInputPorts()))
                continue;

            perform (um, std::make_unique<AddOrRemoveConnection> (
                             *this, ConnectionInfo { entry.source, entry.port, destination, destinationPort }, false));
        }
    }

    stateRestored();

    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (wasSuppressed);
    if (! wasSuppressed && forwardingLink.tellHostParametersChanged != nullptr)
        forwardingLink.tellHostParametersChanged();
}

void EffectsChain::restoreState (juce::UndoManager* um, const juce::XmlElement* element,
                                 const kvb::Version& stateVersion, bool immediately,
                                 std::shared_ptr<juce::WaitableEvent> done)
{
    if (element == nullptr)
        return;

    // Immediately means on the calling thread, as a preset load with no new transaction.
    if (immediately)
    {
        restoreStateXml (um, *element, stateVersion, true);
        return;
    }

    // The element is copied so the caller's may go before a posted task runs; done, when given, is
    // signalled after the restore.
    auto task = [this, um, stateVersion, done = std::move (done), copy = std::make_shared<juce::XmlElement> (*element)] {
        restoreStateXml (um, *copy, stateVersion, false);
        if (done != nullptr)
            done->signal();
    };

    if (isMessageThread())
        task();
    else
        deferred.post (std::move (task));
}

} // namespace gsc
