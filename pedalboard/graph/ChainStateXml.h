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

    /** Rebuilds the graph as actions on `undoManager` (in a new transaction unless this is a
        preset load, which runs inside its caller's). Skipped or unknown elements keep their
        stored position, so later connections still find their blocks. */
    static void restore (EffectsChain& chain, juce::UndoManager* undoManager, const juce::XmlElement& element,
                         const kvb::Version& stateVersion, bool presetLoad);
};

} // namespace gsc
