#pragma once

#include <utility>
#include <vector>

namespace gsc
{

/** What one block's render pass costs over a graph, counted before the graph may reach the
    audio thread: the calls of EffectsChain::renderNode the pass makes (each processes its node
    at most once) and the copies into blocks with several inputs.

    The render rules process a block with one input once for every path that reaches it, so
    fan-out multiplies the work at every level: a graph of 40 blocks can take minutes per block.
    The count stops as soon as it passes the budget, so counting costs at most the budget.

    For graphs without cycles and without blocks of several inputs the count is exact. Otherwise
    it is an upper bound that never shrinks as connections are added: a block with several inputs
    counts as rendered at its first delivery (the pass renders it at its last, or never), and the
    caller passes a depth limit at least as large as the pass's. So every graph on the way to an
    accepted one, connection by connection, costs no more than the accepted one.

    Nodes are numbered in the order they are added. Message thread. */
class RenderCostCounter
{
public:
    /** A node with the given numbers of ports; returns its number. */
    int addNode (int numInputs, int numOutputs);

    /** Renders the node before the input node's pass, as the chain does for a modulation source
        with a connected modulation output. */
    void renderFirst (int node);

    /** A connection in the order the source's port list holds it. */
    void connect (int source, int sourcePort, int destination, int destinationPort);

    int getNumNodes() const noexcept { return (int) nodes.size(); }

    /** The count from `inputNode` (after the nodes to render first), where `outputNode` ends every
        path and a path deeper than `depthLimit` stops as the render pass's does. Returns at most
        budget + 1: any result above `budget` means "over". */
    int count (int inputNode, int outputNode, int depthLimit, int budget) const;

private:
    struct Node
    {
        int numInputs = 0;
        std::vector<std::vector<std::pair<int, int>>> ports; // per output port: destination, destination port
        bool first = false;
    };

    std::vector<Node> nodes;
};

} // namespace gsc
