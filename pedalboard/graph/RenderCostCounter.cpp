/*
 * Records a graph as nodes, each with an input count and per-output-port destination lists, then
 * walks it as the render pass would to count work against a budget. addNode and connect build the
 * graph and silently drop connections to invalid nodes or ports. renderFirst marks the nodes
 * walked before the input node. count runs a depth-first walk whose visit counter and delivery
 * flags are shared across every start node.
 */
#include "pedalboard/graph/RenderCostCounter.h"

namespace gsc
{

int RenderCostCounter::addNode (int numInputs, int numOutputs)
{
    Node node;
    node.numInputs = numInputs;
    // A negative output count gives a node with no output ports.
    node.ports.resize ((size_t) (numOutputs > 0 ? numOutputs : 0));
    nodes.push_back (std::move (node));
    return (int) nodes.size() - 1;
}

void RenderCostCounter::renderFirst (int node)
{
    if (node >= 0 && node < getNumNodes())
        nodes[(size_t) node].first = true;
}

void RenderCostCounter::connect (int source, int sourcePort, int destination, int destinationPort)
{
    // Connections naming an unknown node or output port are dropped without notice.
    if (source < 0 || source >= getNumNodes() || destination < 0 || destination >= getNumNodes())
        return;
    auto& ports = nodes[(size_t) source].ports;
    if (sourcePort < 0 || sourcePort >= (int) ports.size())
        return;
    ports[(size_t) sourcePort].emplace_back (destination, destinationPort);
}

int RenderCostCounter::count (int inputNode, int outputNode, int depthLimit, int budget) const
{
    struct Walk
    {
        const std::vector<Node>& nodes;
        const int outputNode, depthLimit, budget;
        int visits = 0;
        std::vector<bool> delivered;

        // Mirrors EffectsChain::renderNode; false once the budget is spent.
        bool visit (int n, int depth)
        {
            // Every visit costs one, including visits that stop at once below.
            if (++visits > budget)
                return false;
            // Nodes past the depth limit and the output node are counted but not followed.
            if (depth > depthLimit || n == outputNode)
                return true;

            for (const auto& list : nodes[(size_t) n].ports)
            {
                // Follows each port's destinations in reverse order of connection, as the render
                // pass order is mirrored here.
                for (auto it = list.rbegin(); it != list.rend(); ++it)
                {
                    const auto [destination, destinationPort] = *it;
                    const auto inputs = nodes[(size_t) destination].numInputs;
                    // A single-input node is walked on every path that reaches it; e.g. two routes
                    // into it from one fan-out walk it, and everything after it, twice.
                    if (inputs == 1)
                    {
                        if (! visit (destination, depth + 1))
                            return false;
                    }
                    else if (destinationPort >= 0 && destinationPort < inputs)
                    {
                        // Each delivery into a multi-input node costs one copy, but only the first
                        // delivery walks on. Ports outside the node's input range cost nothing.
                        if (++visits > budget)
                            return false;
                        if (! delivered[(size_t) destination])
                        {
                            delivered[(size_t) destination] = true;
                            if (! visit (destination, depth + 1))
                                return false;
                        }
                    }
                }
            }
            return true;
        }
    };

    // The delivery flags are shared, so a multi-input node reached from both a first-rendered node
    // and the input node is walked only once.
    Walk walk { nodes, outputNode, depthLimit, budget, 0, std::vector<bool> (nodes.size(), false) };
    bool within = true;
    // Stops starting new walks as soon as one runs out of budget.
    for (int n = 0; within && n < getNumNodes(); ++n)
        if (nodes[(size_t) n].first)
            within = walk.visit (n, 0);
    // The result is read from visits, so the return value of this last walk is not needed.
    if (within && inputNode >= 0 && inputNode < getNumNodes())
        walk.visit (inputNode, 0);
    // Anything over the budget is reported as budget + 1.
    return walk.visits > budget ? budget + 1 : walk.visits;
}

} // namespace gsc
