/*
 * Builds the three editing functions that a user interface calls on one effects chain. bindTo
 * keeps the chain and undo manager in a heap context, and every function captures a pointer to it.
 * Each function opens a new transaction and then performs node and connection actions through
 * EffectsChain::perform, so a single undo reverses the whole edit. Two helper lambdas copy a
 * node's incoming and outgoing connections before any of them change.
 */
#include "pedalboard/graph/ChainEditFunctions.h"

#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/EffectsChain.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace gsc
{

std::unique_ptr<EffectBase> ChainEditFunctions::createEffect (const juce::String& typeUid) const
{
    return EffectTypeRegistry::getInstance().create (typeUid, undoManager);
}

void ChainEditFunctions::bindTo (EffectsChain& chain)
{
    // Rebinding replaces the context, and all three functions are reassigned in the same call. No
    // stored function keeps a pointer to the old context.
    boundContext = std::make_unique<Context> (Context { chain, undoManager });
    auto* context = boundContext.get();

    auto connectionsInto = [context] (EffectBase* target) {
        // Every connection that ends at target, source by source: the array's
        // nodes in order, then the input node; ports ascending, lists last to first.
        std::vector<ConnectionInfo> found;
        // A connection from the node to itself is left out of its incoming list.
        auto scan = [&found, target] (EffectBase* source) {
            if (source == target)
                return;
            for (int port = 0; port < source->getNumOutputPorts(); ++port)
            {
                const auto& list = source->getConnections (port);
                // The matches are copied into found, because the edits below remove connections
                // from these same lists while the loop walks them.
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

    // Collects every port's connections, last to first within each port, including any that loop
    // back to the node itself.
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

    auto doPerform = [context] (juce::UndoableAction* action) {
        // The action is wrapped in a unique_ptr right away, so ownership passes to
        // EffectsChain::perform. The callers ignore its result.
        return EffectsChain::perform (context->undoManager, std::unique_ptr<juce::UndoableAction> (action));
    };

    addEffect = [context, doPerform] (std::unique_ptr<EffectBase> node) {
        if (node == nullptr)
            return;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});
        doPerform (new AddOrRemoveEffect (context->chain, std::move (node)));
    };

    replaceEffect = [context, doPerform, connectionsInto, connectionsFrom] (std::unique_ptr<EffectBase> newNode,
                                                                                          EffectBase* oldNode) {
        auto& chain = context->chain;
        // A null node, or one that is not in this chain, makes the call do nothing, not even open
        // a transaction.
        if (oldNode == nullptr || chain.indexOf (oldNode) < 0)
            return;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});

        if (newNode != nullptr)
        {
            // The pointer is taken before the move, so the redirected connections below can name
            // the new node.
            auto* added = newNode.get();
            added->setPosition (oldNode->getXPosition(), oldNode->getYPosition());
            doPerform (new AddOrRemoveEffect (chain, std::move (newNode)));

            for (const auto& c : connectionsInto (oldNode))
            {
                if (c.source == added)
                    continue;
                // Each incoming connection is removed and then re-added pointing at the new node,
                // with the same destination port number.
                doPerform (new AddOrRemoveConnection (chain, c, true));
                doPerform (new AddOrRemoveConnection (chain, { c.source, c.sourcePort, added, c.destinationPort }, false));
            }
            for (const auto& c : connectionsFrom (oldNode))
            {
                doPerform (new AddOrRemoveConnection (chain, c, true));
                // Outgoing connections move the same way: the new node becomes the source on the
                // old source port.
                doPerform (new AddOrRemoveConnection (chain, { added, c.sourcePort, c.destination, c.destinationPort }, false));
            }
        }
        else
        {
            // Bridge from the first incoming connection (the input node's first),
            // and take out every other incoming one so nothing points at the
            // removed node.
            auto incoming = connectionsInto (oldNode);
            // Puts the input node's connections first and keeps scan order otherwise, so the
            // bridge prefers the input node. For example, [A→old, input→old] becomes [input→old,
            // A→old], and the bridge starts at input.
            std::stable_partition (incoming.begin(), incoming.end(),
                                   [&chain] (const ConnectionInfo& c) { return c.source == &chain.getInputNode(); });

            std::optional<ConnectionInfo> bridgeFrom;
            if (! incoming.empty())
                bridgeFrom = incoming.front();
            for (const auto& c : incoming)
                doPerform (new AddOrRemoveConnection (chain, c, true));

            // Every outgoing connection is reattached to the bridge source with its own
            // destination and port. With no incoming connection at all, outgoing ones are only
            // removed.
            for (const auto& c : connectionsFrom (oldNode))
            {
                doPerform (new AddOrRemoveConnection (chain, c, true));
                if (bridgeFrom)
                    doPerform (new AddOrRemoveConnection (
                        chain, { bridgeFrom->source, bridgeFrom->sourcePort, c.destination, c.destinationPort }, false));
            }
        }

        // The node is removed last, once nothing refers to it. Undo runs in reverse, so it brings
        // the node back before its connections.
        doPerform (new AddOrRemoveEffect (chain, oldNode));
    };

    insertEffect = [context, doPerform] (std::unique_ptr<EffectBase> node, ConnectionInfo c) {
        if (node == nullptr)
            return;
        auto& chain = context->chain;
        if (context->undoManager != nullptr)
            context->undoManager->beginNewTransaction ({});
        auto* added = node.get();
        // For example, A:1→B:2 becomes A:1→N:0 and N:0→B:2. The old connection goes first, and the
        // node's port 0 is used on both sides.
        doPerform (new AddOrRemoveConnection (chain, c, true));
        doPerform (new AddOrRemoveEffect (chain, std::move (node)));
        doPerform (new AddOrRemoveConnection (chain, { c.source, c.sourcePort, added, 0 }, false));
        doPerform (new AddOrRemoveConnection (chain, { added, 0, c.destination, c.destinationPort }, false));
    };
}

} // namespace gsc
