/*
 * Writes an effects chain to XML and rebuilds a chain from it. create writes one element per
 * block, then the input and output nodes. Each element holds the node's parameter state and one
 * port child per output port that has connections, listing each connection's destination index.
 * check builds the graph that restore would build, using each type's ports and a
 * RenderCostCounter, and refuses it over the block, connection or render-cost limits. restore runs
 * check first, clears the chain through undoable actions, recreates the blocks and then adds every
 * stored connection that resolves to a restored node.
 */
#include "pedalboard/graph/ChainStateXml.h"

#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/graph/RenderCostCounter.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace gsc
{
namespace
{
const juce::Identifier effectChainTag { "effect_chain" };
const juce::Identifier effectTag { "effect" };
const juce::Identifier uidId { "uid" };
const juce::Identifier instId { "inst" };
const juce::Identifier nameId { "name" };
const juce::Identifier forwardingSlotId { "forwarding_params_slot_index" };

// For example, port 3 gives the tag "port_3".
juce::String portTag (int port) { return "port_" + juce::String (port); }

/** The (destination index, destination port) pairs of a stored port element. JUCE looks an
    attribute up by walking the element's list, so the caller bounds the count first. */
std::vector<std::pair<int, int>> readPairs (const juce::XmlElement& port)
{
    std::vector<std::pair<int, int>> pairs;
    // Each connection takes two attributes, so five attributes give two pairs. An attribute that
    // is missing reads as 0.
    const auto count = port.getNumAttributes() / 2;
    pairs.reserve ((size_t) count);
    for (int j = 0; j < count; ++j)
        pairs.emplace_back (port.getIntAttribute ("connection_" + juce::String (j), 0),
                            port.getIntAttribute ("connection_end_" + juce::String (j), 0));
    return pairs;
}

/** The ports of a registered block type, learnt once per type from a block built for it. */
struct BlockShape
{
    int numInputs = 0;
    std::vector<EffectBase::PortType> outputs;
    bool modulationSource = false;
};

std::optional<BlockShape> shapeOf (const juce::String& uid)
{
    const auto& registry = EffectTypeRegistry::getInstance();
    if (registry.find (uid) == nullptr)
        return std::nullopt;

    // The cache is shared by every call, so lookup and insertion happen under one lock. A uid
    // whose block fails to build is not cached and is tried again next time.
    static std::mutex lock;
    static std::map<juce::String, BlockShape> shapes;
    const std::scoped_lock hold (lock);
    if (const auto it = shapes.find (uid); it != shapes.end())
        return it->second;

    // The block is built with no undo manager only to read its ports, and it is destroyed when the
    // function returns.
    const auto block = registry.create (uid, nullptr);
    if (block == nullptr)
        return std::nullopt;
    BlockShape shape;
    shape.numInputs = block->getNumInputPorts();
    for (int port = 0; port < block->getNumOutputPorts(); ++port)
        shape.outputs.push_back (block->getOutputPortType (port));
    shape.modulationSource = block->getCategory() == EffectBase::modulationSource;
    return shapes.emplace (uid, std::move (shape)).first->second;
}
} // namespace

bool ChainStateXml::isChainStateXml (const juce::XmlElement* element)
{
    return element != nullptr && element->hasTagName (effectChainTag.toString());
}

std::unique_ptr<juce::XmlElement> ChainStateXml::create (const EffectsChain& chain, bool forPreset)
{
    const auto& effects = chain.effects;
    auto root = std::make_unique<juce::XmlElement> (effectChainTag);

    auto writeNode = [&] (EffectBase& node) {
        auto* e = root->createNewChildElement (effectTag);
        e->setAttribute (uidId, node.getTypeUid());
        e->setAttribute (instId, node.getInstanceNumber());
        e->setAttribute (nameId, node.getName());

        auto params = node.writeState();
        // Preset output drops the forwarding slot attribute, while full state keeps it.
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
                // indexOf looks only in the effect array, so the output node, which is not in it,
                // is written as -1. restore reads -1 as the output node.
                p->setAttribute ("connection_" + juce::String (j), effects.indexOf (c.destination));
                p->setAttribute ("connection_end_" + juce::String (j), c.destinationPort);
            }
        }
    };

    for (auto* node : effects)
        writeNode (*node);
    // The input and output nodes follow the blocks, so stored indices count blocks only.
    writeNode (const_cast<InputProcessor&> (chain.inputNode));
    writeNode (const_cast<OutputProcessor&> (chain.outputNode));
    return root;
}

juce::String ChainStateXml::check (const EffectsChain& chain, const juce::XmlElement& element)
{
    int blockCount = 0;
    for (auto* e : element.getChildWithTagNameIterator (effectTag.toString()))
    {
        const auto uid = e->getStringAttribute (uidId);
        // Input and output elements are not counted. Every other element is counted, including one
        // with an unknown or empty uid.
        if (uid != InputProcessor::typeUid && uid != OutputProcessor::typeUid && ++blockCount > maxBlocks)
            return "the graph holds more than " + juce::String (maxBlocks) + " blocks, the most it may hold";
    }

    // The graph that restore would build, node for node and connection for connection, with
    // the counter's numbers for nodes.
    RenderCostCounter counter;
    std::vector<int> numInputs;
    // numInputs gets one entry per addNode call, in call order. Later lookups index it with the
    // node numbers that addNode returned.
    auto addNode = [&] (int inputs, int outputs) {
        numInputs.push_back (inputs);
        return counter.addNode (inputs, outputs);
    };
    const auto input = addNode (chain.inputNode.getNumInputPorts(), chain.inputNode.getNumOutputPorts());
    const auto output = addNode (chain.outputNode.getNumInputPorts(), chain.outputNode.getNumOutputPorts());

    struct StoredPort
    {
        int source, port;
        bool modulation;
        std::vector<std::pair<int, int>> targets;
    };
    std::vector<StoredPort> stored;
    std::map<int, int> restoredAt;
    int writtenIndex = 0, storedPairs = 0, blocks = 0;

    auto readPorts = [&] (int node, const juce::XmlElement& e, const std::vector<EffectBase::PortType>& outputs,
                          bool modulationSource) -> juce::String {
        for (int port = 0; port < (int) outputs.size(); ++port)
        {
            const auto* p = e.getChildByName (portTag (port));
            if (p == nullptr)
                continue;
            // The limits are tested on the raw stored pairs, before duplicates and unresolvable
            // targets are dropped. A port can therefore be refused even if restore would add fewer
            // connections.
            const auto pairs = p->getNumAttributes() / 2;
            storedPairs += pairs;
            if (pairs > EffectsChain::maxConnectionsPerPort)
                return "a port of the graph holds " + juce::String (pairs) + " connections, more than the "
                       + juce::String (EffectsChain::maxConnectionsPerPort) + " a port may have";
            if (storedPairs > EffectsChain::maxConnections)
                return "the graph holds more than " + juce::String (EffectsChain::maxConnections)
                       + " connections, the most it may have";
            // A port counts as modulation only if the block is a modulation source and that port's
            // type is Modulation.
            stored.push_back ({ node, port, modulationSource && outputs[(size_t) port] == EffectBase::Modulation, readPairs (*p) });
        }
        return {};
    };

    std::vector<EffectBase::PortType> inputOutputs;
    for (int port = 0; port < chain.inputNode.getNumOutputPorts(); ++port)
        inputOutputs.push_back (chain.inputNode.getOutputPortType (port));

    for (auto* e : element.getChildWithTagNameIterator (effectTag.toString()))
    {
        const auto uid = e->getStringAttribute (uidId);
        juce::String refusal;
        if (uid == InputProcessor::typeUid)
        {
            refusal = readPorts (input, *e, inputOutputs, false);
        }
        else if (uid != OutputProcessor::typeUid)
        {
            // The position advances for every element other than input or output, even one that is
            // then skipped. This matches restore's numbering.
            const auto position = writtenIndex++;
            // An unknown or empty uid gets no node, so indices that point at its position resolve
            // to nothing, as in restore.
            if (const auto shape = uid.isNotEmpty() ? shapeOf (uid) : std::nullopt)
            {
                const auto node = addNode (shape->numInputs, (int) shape->outputs.size());
                restoredAt[position] = node;
                ++blocks;
                refusal = readPorts (node, *e, shape->outputs, shape->modulationSource);
            }
        }
        if (refusal.isNotEmpty())
            return refusal;
    }

    // The connections restore adds: valid ones, each once.
    std::set<std::tuple<int, int, int, int>> added;
    std::map<std::pair<int, int>, int> perPort;
    for (const auto& entry : stored)
    {
        for (const auto& [index, destinationPort] : entry.targets)
        {
            int destination = -1;
            if (index == -1)
                destination = output;
            else if (const auto it = restoredAt.find (index); it != restoredAt.end())
                destination = it->second;

            // These are the same filters restore applies: an unresolved target, a connection to
            // itself, a port out of range, or a duplicate.
            if (destination < 0 || destination == entry.source
                || ! juce::isPositiveAndBelow (destinationPort, numInputs[(size_t) destination])
                || ! added.emplace (entry.source, entry.port, destination, destinationPort).second)
                continue;

            // This is counted after the duplicate filter, so it measures exactly what restore
            // would connect from this port.
            if (++perPort[{ entry.source, entry.port }] > EffectsChain::maxConnectionsPerPort)
                return "a port of the graph holds more than " + juce::String (EffectsChain::maxConnectionsPerPort)
                       + " connections, the most a port may have";
            counter.connect (entry.source, entry.port, destination, destinationPort);
            if (entry.modulation)
                counter.renderFirst (entry.source);
        }
    }

    // The depth limit grows with the number of blocks that would be restored.
    if (counter.count (input, output, EffectsChain::renderDepthLimit (blocks), EffectsChain::maxRenderCost)
        > EffectsChain::maxRenderCost)
        return "the graph's connections fan out so that one audio block would take more than "
               + juce::String (EffectsChain::maxRenderCost) + " block renders";
    return {};
}

bool ChainStateXml::restore (EffectsChain& chain, juce::UndoManager* um, const juce::XmlElement& element,
                             const kvb::Version& stateVersion, bool presetLoad)
{
    // check runs before anything changes, so a refused element leaves the chain exactly as it was.
    if (const auto refusal = check (chain, element); refusal.isNotEmpty())
    {
        juce::Logger::writeToLog ("A stored effect graph was not loaded: " + refusal + ".");
        return false;
    }

    auto& effects = chain.effects;
    auto& inputNode = chain.inputNode;
    auto& outputNode = chain.outputNode;
    const auto& forwardingLink = chain.forwardingLink;
    auto perform = &EffectsChain::perform;

    // Forwarding is suppressed while the chain is rebuilt and put back to its earlier state
    // afterwards. The host is told once at the end, and only if forwarding was not already
    // suppressed.
    const bool wasSuppressed = forwardingLink.isSuppressed != nullptr && forwardingLink.isSuppressed();
    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (true);

    // A preset load opens no transaction of its own, so its steps join whatever transaction is
    // current.
    if (! presetLoad && um != nullptr)
        um->beginNewTransaction ({});

    // Connections go first, on the same undo manager as the node removals that
    // own their nodes, so no recorded step can outlive a node it refers to.
    for (int i = 0; i < effects.size(); ++i)
        chain.removeConnectionsFrom (effects.getUnchecked (i), um);
    // The input node's connections go too. Only nodes with outputs hold connections.
    chain.removeConnectionsFrom (&inputNode, um);

    // A refused removal (an undo manager that is busy undoing) must not spin forever.
    while (! effects.isEmpty())
    {
        const auto before = effects.size();
        // Blocks are removed from the end, one undoable action each.
        perform (um, std::make_unique<AddOrRemoveEffect> (chain, effects.getLast()));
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

    // fullState false, used for the input and output nodes during a preset load, reads only their
    // positions.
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
            // Connections are held until every block exists, because a target may be written after
            // its source.
            pending.push_back ({ &node, port, readPairs (*p) });
        }
    };

    for (auto* e : element.getChildWithTagNameIterator (effectTag.toString()))
    {
        const auto uid = e->getStringAttribute (uidId);
        const auto inst = e->getIntAttribute (instId, -1);

        if (uid == InputProcessor::typeUid)
        {
            readInto (inputNode, *e, ! presetLoad);
            continue;
        }
        if (uid == OutputProcessor::typeUid)
        {
            readInto (outputNode, *e, ! presetLoad);
            continue;
        }

        // The position is taken before any skip, so later indices still match what create wrote.
        const auto position = writtenIndex++;
        if (uid.isEmpty())
            continue;

        auto block = chain.getEditFunctions().createEffect (uid);
        if (block == nullptr)
            continue;

        auto* raw = block.get();
        // The stored instance number is used, or -1 when the attribute is missing.
        raw->setInstanceNumber (inst);
        readInto (*raw, *e, true);
        perform (um, std::make_unique<AddOrRemoveEffect> (chain, std::move (block)));

        // If the add was refused, the block's pending ports are dropped, so no connection names a
        // block that is outside the chain.
        if (effects.contains (raw))
            restoredAt[position] = raw;
        else
            std::erase_if (pending, [raw] (const PendingPort& p) { return p.source == raw; });
    }

    for (const auto& entry : pending)
    {
        // The input node is always a valid source. Any other source must be in the chain.
        if (entry.source != &inputNode && ! effects.contains (entry.source))
            continue;

        for (const auto& [index, destinationPort] : entry.targets)
        {
            EffectBase* destination = nullptr;
            if (index == -1)
                destination = &outputNode;
            else if (const auto it = restoredAt.find (index); it != restoredAt.end())
                destination = it->second;

            const ConnectionInfo connection { entry.source, entry.port, destination, destinationPort };
            if (destination == nullptr || destination == entry.source
                || ! juce::isPositiveAndBelow (destinationPort, destination->getNumInputPorts())
                || entry.source->getConnections (entry.port).contains (connection)) // stored twice: added once
                continue;

            // Each connection is its own undoable step, recorded on the same manager as the node
            // additions.
            perform (um, std::make_unique<AddOrRemoveConnection> (chain, connection, false));
        }
    }

    // Runs once the whole graph, nodes and connections, is in place, before forwarding is
    // released.
    chain.stateRestored();

    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (wasSuppressed);
    if (! wasSuppressed && forwardingLink.tellHostParametersChanged != nullptr)
        forwardingLink.tellHostParametersChanged();
    return true;
}

} // namespace gsc
