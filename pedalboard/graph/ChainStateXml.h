#pragma once

#include "plugin_base/presets/Version.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace gsc
{
class EffectsChain;

/** The graph's "effect_chain" element: every block with its type, instance number, name,
    parameters and outgoing connections, then the input and output nodes. Message thread. */
struct ChainStateXml
{
    static bool isChainStateXml (const juce::XmlElement* element);

    /** A preset's copy leaves out the forwarding slots. */
    static std::unique_ptr<juce::XmlElement> create (const EffectsChain& chain, bool forPreset);

    /** The most blocks a stored graph may hold: the storage the chain reserves for its
        blocks. Every block is built, prepared at the largest oversampling and settled on the
        message thread (about 10 ms each), so a state of thousands would hold up the host for
        tens of seconds. */
    static constexpr int maxBlocks = 100;

    /** Why restore would refuse the element, or empty when it would rebuild the graph: more
        than maxBlocks blocks, a port with more connections than EffectsChain allows (stored
        pairs, valid or not), more of them in all, or a graph whose render pass would cost more
        than EffectsChain::maxRenderCost. Reads the element only, in time linear in its size. */
    static juce::String check (const EffectsChain& chain, const juce::XmlElement& element);

    /** Rebuilds the graph as actions on `undoManager` (in a new transaction unless this is a
        preset load, which runs inside its caller's). Skipped or unknown elements keep their
        stored position, so later connections still find their blocks; a connection stored twice
        is added once. A graph that check refuses is not loaded: the present graph stays, the
        reason goes to the log and false is returned. */
    static bool restore (EffectsChain& chain, juce::UndoManager* undoManager, const juce::XmlElement& element,
                         const kvb::Version& stateVersion, bool presetLoad);
};

} // namespace gsc
