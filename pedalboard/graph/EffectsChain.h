#pragma once

#include <limits>

#include "framework/audio/IEffectsChain.h"
#include "pedalboard/graph/ChainEditFunctions.h"
#include "pedalboard/graph/ChainIOStage.h"
#include "pedalboard/graph/ConnectionInfo.h"
#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/ui/DeferredAction.h"
#include "plugin_base/dsp/SettlingMute.h"
#include "plugin_base/dsp/Signal.h"
#include "plugin_base/presets/Version.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace gsc
{

/** The plug-in's effect graph: a fixed input node, a fixed output node, an
    ordered array of effect blocks and the connections between their ports.

    Every change of the graph is an undoable action (AddOrRemoveEffect,
    AddOrRemoveConnection) performed on an undo manager, on the message thread.
    The busy flag is the one lock between those edits and the audio thread:
    edits take it around each pointer or list change, the audio thread tries it
    once per block and lets the block pass untouched when it is taken. Changes
    are announced through the five signals, on the message thread. */
class EffectsChain : public cmn::IEffectsChain,
                     private juce::AudioProcessorValueTreeState::Listener
{
public:
    using LatencyCallback = std::function<void (int)>;
    using InputCallback = cmn::IEffectsChain::InputCallback;

    /** What the chain needs of the preset manager: its dirty flag. setDirty
        stores the flag and tells the manager's listeners. Without a link, every
        edit counts as made on a modified preset. */
    struct PresetLink
    {
        std::function<bool()> isDirty;
        std::function<void (bool)> setDirty;
    };

    /** What a graph restore needs of the forwarding manager: its host
        notification switch, and one host notification at the end. */
    struct ForwardingLink
    {
        std::function<bool()> isSuppressed;
        std::function<void (bool)> setSuppressed;
        std::function<void()> tellHostParametersChanged;
    };

    /** `parameters` is the processor's main tree, whose undo manager the chain
        uses; `latencyCallback` is told the chain's latency in samples on the
        message thread (and on the preparing thread during a prepare). */
    EffectsChain (juce::AudioProcessorValueTreeState& parameters, LatencyCallback latencyCallback);

    ~EffectsChain() override;

    //==============================================================================
    kvb::Signal<void (EffectBase*)> effectAdded;
    kvb::Signal<void (EffectBase*)> effectRemoved;
    kvb::Signal<void()> stateRestored;
    kvb::Signal<void (const ConnectionInfo&)> connectionAdded;
    kvb::Signal<void (const ConnectionInfo&)> connectionRemoved;

    void setPresetLink (PresetLink link) { presetLink = std::move (link); }
    void setForwardingLink (ForwardingLink link) { forwardingLink = std::move (link); }

    //==============================================================================
    /** Called on every prepare of the processor, while no block is processed. */
    void prepareToPlay (double sampleRate, int blockSize) override;

    /** Prepares every node at the graph's rate and size; the caller holds the busy flag. */
    void prepareEffects();

    /** Processes the host buffer in place on the audio thread. When a graph edit holds the busy
        flag, the block passes untouched and `inputCallback` is not called. Otherwise
        `inputCallback` sees the input once per slice of at most the prepared block size,
        after input mode and input gain. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, InputCallback inputCallback) override;

    /** Renders the graph depth first from the input node over `work`, with the
        busy flag held. Returns the buffer the output node received, or none when
        the pass did not reach it. Audio thread, no allocation while the graph's
        blocks stay within the prepared size. */
    juce::AudioBuffer<float>* renderGraph (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi, bool bypassed);

    /** Renders one node and, through its connections, everything after it. */
    void renderNode (EffectBase& node, juce::AudioBuffer<float>& buffer, bool& outputReached, int depth = 0);

    /** Lets the input/output stage start fresh. Audio thread, after a failed safety check. */
    void resetIOStage() noexcept override;

    /** Asks for every block's state to be cleared. Safe from the audio thread: it only raises a
        flag, which the next processed block honours while it holds the busy flag. */
    void requestBlockReset() noexcept override { blockResetPending.store (true, std::memory_order_release); }
    bool isBlockResetPending() const noexcept { return blockResetPending.load (std::memory_order_acquire); }

    /** The main tree's "bypass" parameter, which the processor hands the host. */
    kvb::BoolParameter* getBypassParameter() const noexcept override { return bypassParameter; }

    /** Beats per minute, written by the processor before every block. */
    std::atomic<double>& getHostTempo() noexcept override { return hostTempo; }

    /** Offset in dB added to the output gain. */
    void setOutputOffset (float db) noexcept { outputOffset.exchange (db); }
    float getOutputOffset() const noexcept { return outputOffset.load(); }

    /** The host's rate and block size of the last prepare. */
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** The factor by which the graph runs faster than the host; 1 without oversampling. */
    int getOversamplingFactor() const noexcept { return ioStage.getOversamplingFactor(); }

    /** The stage around the graph: input mode, gains, oversampling and dry/wet. */
    ChainIOStage& getIOStage() noexcept { return ioStage; }

    //==============================================================================
    /** Only the undoable actions call these four. addConnection refuses, with a line in the
        log, a connection that is already there or that would take the graph past one of the
        limits below; it returns whether the connection was added. */
    void addEffect (std::unique_ptr<EffectBase>& node);
    void removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& out);
    bool addConnection (const ConnectionInfo& connection);
    void removeConnection (const ConnectionInfo& connection);

    /** What a graph may hold, so that loading, saving and rendering it stay bounded: a graph
        that fans out makes the render pass process its blocks once per path, which a stored
        graph of a few KB can push to minutes per audio block. */
    static constexpr int maxConnectionsPerPort = 8;
    static constexpr int maxConnections = 400;
    /** Render work of one block (RenderCostCounter), a few times a graph of the most blocks. */
    static constexpr int maxRenderCost = 400;

    /** The depth at which the render-cost count stops paths, for a graph of that many blocks:
        at least the render pass's own. */
    static int renderDepthLimit (int numBlocks) noexcept;

    /** The render cost of the graph as it is, with `extra` added when given; above
        maxRenderCost means over. Message thread. */
    int getRenderCost (const ConnectionInfo* extra = nullptr) const;

    /** Why the graph an "effect_chain" element describes would not be restored (too many blocks
        or connections, or a render pass over maxRenderCost), or empty when it would. Reads the
        element only: on the message thread or with the message manager locked. */
    juce::String checkStateXml (const juce::XmlElement& element) const;

    /** Performs, on the undo manager, one removal per connection leaving the node. */
    void removeConnectionsFrom (EffectBase* node, juce::UndoManager* undoManager);

    /** Performs an action on the undo manager, or at once (and discards it)
        without one. Returns whether it was performed. */
    static bool perform (juce::UndoManager* undoManager, std::unique_ptr<juce::UndoableAction> action);

    //==============================================================================
    /** Sets the preset's dirty flag (telling the preset listeners) unless it is set. */
    void markPresetDirty();
    bool hasPresetLink() const noexcept { return presetLink.isDirty != nullptr; }
    bool isPresetDirty() const;
    void setPresetDirty (bool dirty);

    //==============================================================================
    /** The "effect_chain" element; a preset's copy leaves out the forwarding slots. */
    std::unique_ptr<juce::XmlElement> createStateXml (bool forPreset) const;
    static bool isChainStateXml (const juce::XmlElement* element);

    /** Rebuilds the graph from an "effect_chain" element at once, on the message
        thread, as actions on `undoManager` (in a new transaction unless this is a
        preset load, which runs inside its caller's). */
    void restoreStateXml (juce::UndoManager* undoManager, const juce::XmlElement& element,
                          const kvb::Version& stateVersion, bool presetLoad);

    /** The plug-in state's entry, from any thread: the rebuild runs on the message
        thread (at once when called there), then `done` is signalled. The queued rebuild
        shares `done`, so a caller that stopped waiting may let go of it. */
    void restoreState (juce::UndoManager* undoManager, const juce::XmlElement* element,
                       const kvb::Version& stateVersion, bool immediately,
                       std::shared_ptr<juce::WaitableEvent> done);

    //==============================================================================
    const juce::OwnedArray<EffectBase>& getEffects() const noexcept { return effects; }
    InputProcessor& getInputNode() noexcept { return inputNode; }
    OutputProcessor& getOutputNode() noexcept { return outputNode; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    ChainEditFunctions& getEditFunctions() noexcept { return editFunctions; }

    /** The position of a node in the effects array, -1 when it is not there. */
    int indexOf (const EffectBase* node) const noexcept { return effects.indexOf (node); }

    /** Message thread: runs the deferred work that is queued now. */
    void runDeferredWork() { deferred.runPending(); }

    //==============================================================================
    /** The busy flag: graph edits take it with lockBusy (spinning, then yielding); the audio
        thread only ever tries it once per block. */
    void lockBusy() noexcept;
    bool tryLockBusy() noexcept;
    void unlockBusy() noexcept;

    /** Holds the busy flag for a scope, as graph edits and prepares do. */
    class ScopedBusyLock
    {
    public:
        explicit ScopedBusyLock (EffectsChain& c) noexcept : chain (c) { chain.lockBusy(); }
        ~ScopedBusyLock() { chain.unlockBusy(); }

    private:
        EffectsChain& chain;
        JUCE_DECLARE_NON_COPYABLE (ScopedBusyLock)
    };

private:
    friend struct ChainStateXml;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Prepares every node again at the graph's present rate, within the sizes reserved at
        prepareToPlay, and mutes the graph's output while the circuits settle. Audio thread, busy
        flag held: an oversampling switch or a reset after a failed safety check. A reset mutes
        for at most `maxMuteSeconds`: the signal had already failed, and the host should hear
        it again within a few blocks, while the coupling networks settle in about 50 ms. */
    void restartEffects (double maxMuteSeconds = std::numeric_limits<double>::infinity()) noexcept;

    /** How long a reset after a failed safety check keeps the graph muted. */
    static constexpr double safetyResetMuteSeconds = 0.05; // s

    void prepareNodeForGraph (EffectBase& node);
    int countConnections() const noexcept;

    /** One slice of a host block, at most the prepared size: input stage, graph, output stage. */
    void processSlice (juce::AudioBuffer<float>& slice, juce::MidiBuffer& hostMidi, int offset, bool sliced,
                       const InputCallback& inputCallback, bool bypassed);

    double sampleRate = 48000.0;
    int blockSize = 512;
    LatencyCallback latencyCallback;
    ChainIOStage ioStage;
    std::atomic<float> outputOffset { 0.0f };
    juce::OwnedArray<EffectBase> effects;
    ChainEditFunctions editFunctions;
    std::atomic<int> busy { 0 };
    std::atomic<bool> blockResetPending { false };
    juce::UndoManager* undoManager = nullptr;
    InputProcessor inputNode;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> bypassCopy;
    kvb::SettlingMute graphMute;
    OutputProcessor outputNode;
    PresetLink presetLink;
    ForwardingLink forwardingLink;
    kvb::BoolParameter* bypassParameter = nullptr;
    juce::MidiBuffer oversampledMidi;
    std::atomic<double> hostTempo { 0.0 };
    std::atomic<bool> dirtyMarkPosted { false };
    kvb::DeferredAction deferred { 32 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsChain)
};

} // namespace gsc
