#include "pedalboard/graph/ChainStateXml.h"

#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectsChain.h"

#include <map>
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

juce::String portTag (int port) { return "port_" + juce::String (port); }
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
    writeNode (const_cast<InputProcessor&> (chain.inputNode));
    writeNode (const_cast<OutputProcessor&> (chain.outputNode));
    return root;
}

bool ChainStateXml::restore (EffectsChain& chain, juce::UndoManager* um, const juce::XmlElement& element,
                             const kvb::Version& stateVersion, bool presetLoad)
{
    int blockCount = 0;
    for (auto* e : element.getChildWithTagNameIterator (effectTag.toString()))
    {
        const auto uid = e->getStringAttribute (uidId);
        if (uid != InputProcessor::typeUid && uid != OutputProcessor::typeUid && ++blockCount > maxBlocks)
        {
            juce::Logger::writeToLog ("A stored effect graph holds more than " + juce::String (maxBlocks)
                                      + " blocks, the most a graph may hold; it was not loaded.");
            return false;
        }
    }

    auto& effects = chain.effects;
    auto& inputNode = chain.inputNode;
    auto& outputNode = chain.outputNode;
    const auto& forwardingLink = chain.forwardingLink;
    auto perform = &EffectsChain::perform;

    const bool wasSuppressed = forwardingLink.isSuppressed != nullptr && forwardingLink.isSuppressed();
    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (true);

    if (! presetLoad && um != nullptr)
        um->beginNewTransaction ({});

    // Connections go first, on the same undo manager as the node removals that
    // own their nodes, so no recorded step can outlive a node it refers to.
    for (int i = 0; i < effects.size(); ++i)
        chain.removeConnectionsFrom (effects.getUnchecked (i), um);
    chain.removeConnectionsFrom (&inputNode, um);

    // A refused removal (an undo manager that is busy undoing) must not spin forever.
    while (! effects.isEmpty())
    {
        const auto before = effects.size();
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
            readInto (inputNode, *e, ! presetLoad);
            continue;
        }
        if (uid == OutputProcessor::typeUid)
        {
            readInto (outputNode, *e, ! presetLoad);
            continue;
        }

        const auto position = writtenIndex++;
        if (uid.isEmpty())
            continue;

        auto block = chain.getEditFunctions().createEffect (uid);
        if (block == nullptr)
            continue;

        auto* raw = block.get();
        raw->setInstanceNumber (inst);
        readInto (*raw, *e, true);
        perform (um, std::make_unique<AddOrRemoveEffect> (chain, std::move (block)));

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
            if (index == -1)
                destination = &outputNode;
            else if (const auto it = restoredAt.find (index); it != restoredAt.end())
                destination = it->second;

            if (destination == nullptr || destination == entry.source
                || ! juce::isPositiveAndBelow (destinationPort, destination->getNumInputPorts()))
                continue;

            perform (um, std::make_unique<AddOrRemoveConnection> (
                             chain, ConnectionInfo { entry.source, entry.port, destination, destinationPort }, false));
        }
    }

    chain.stateRestored();

    if (forwardingLink.setSuppressed != nullptr)
        forwardingLink.setSuppressed (wasSuppressed);
    if (! wasSuppressed && forwardingLink.tellHostParametersChanged != nullptr)
        forwardingLink.tellHostParametersChanged();
    return true;
}

} // namespace gsc
