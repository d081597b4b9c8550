#include "ChainFixture.h"
#include "pedalboard/graph/RenderCostCounter.h"

#include <functional>

using gsc::RenderCostCounter;

namespace
{
/** A graph for the counter: node 0 the input, node 1 the output, then the blocks. */
struct CostGraph
{
    explicit CostGraph (int blocks, int blockInputs = 1)
    {
        counter.addNode (0, 1);
        counter.addNode (1, 0);
        for (int i = 0; i < blocks; ++i)
            counter.addNode (blockInputs, 1);
    }

    /** -1 is the input node as a source and the output node as a destination. */
    CostGraph& edge (int from, int to, int port = 0)
    {
        counter.connect (from < 0 ? 0 : from + 2, 0, to < 0 ? 1 : to + 2, port);
        return *this;
    }

    int count (int depthLimit = 102, int budget = 400) const { return counter.count (0, 1, depthLimit, budget); }

    RenderCostCounter counter;
};

struct CostRow
{
    const char* name;
    std::function<CostGraph()> build;
    int depthLimit;
    int expected;
};
} // namespace

TEST (RenderCostCounter, CountsTheRenderPassesCallsShapeByShape)
{
    const std::vector<CostRow> rows {
        { "input alone", [] { return CostGraph (0); }, 102, 1 },
        { "input to output", [] { return std::move (CostGraph (0).edge (-1, -1)); }, 102, 2 },
        { "chain of three", [] { return std::move (CostGraph (3).edge (-1, 0).edge (0, 1).edge (1, 2).edge (2, -1)); }, 102, 5 },
        // A block whose output leads nowhere is still a call (the pass looks at it).
        { "dead end", [] { return std::move (CostGraph (2).edge (-1, 0).edge (-1, 1).edge (1, -1)); }, 102, 4 },
        // Block i -> i+1, i+2: paths to each block grow as Fibonacci numbers 1 1 2 3 5, then 8 to the output.
        { "lattice of five",
          []
          {
              CostGraph g (5);
              g.edge (-1, 0);
              for (int i = 0; i < 5; ++i)
                  for (const int to : { i + 1, i + 2 })
                      if (to <= 5)
                          g.edge (i, to < 5 ? to : -1);
              return g;
          },
          102, 21 },
        // Every level doubles: 1 + 1 + 2 + 4 + 8.
        { "doubled chain of three",
          [] { return std::move (CostGraph (3).edge (-1, 0).edge (0, 1).edge (0, 1).edge (1, 2).edge (1, 2).edge (2, -1).edge (2, -1)); },
          102, 16 },
        // in, then 0 1 2 0 1 2 down to the depth limit of 5 (the call past it counts, and stops).
        { "cycle stopped by the depth limit", [] { return std::move (CostGraph (3).edge (-1, 0).edge (0, 1).edge (1, 2).edge (2, 0)); }, 5, 7 },
        // Two deliveries, one render of the two-input block, then the output.
        { "two-input block renders once",
          [] { return std::move (CostGraph (1, 2).edge (-1, 0, 0).edge (-1, 0, 1).edge (0, -1)); }, 102, 5 },
        // A port the block does not have delivers nothing.
        { "delivery to a missing input port", [] { return std::move (CostGraph (1, 2).edge (-1, 0, 7)); }, 102, 1 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.build().count (row.depthLimit), row.expected) << row.name;
}

TEST (RenderCostCounter, NodesToRenderFirstCountBeforeTheInput)
{
    CostGraph g (2);
    g.edge (0, 1).edge (1, -1).edge (-1, -1);
    EXPECT_EQ (g.count(), 2);
    g.counter.renderFirst (2); // block 0, as a modulation source
    EXPECT_EQ (g.count(), 5);
}

TEST (RenderCostCounter, StopsJustPastTheBudget)
{
    // 2^30 paths through a doubled chain, and a ring of 100 blocks that fans out: the count
    // returns budget + 1 after about budget steps (a count without the stop would not return).
    CostGraph doubled (30);
    doubled.edge (-1, 0);
    for (int i = 0; i < 30; ++i)
        doubled.edge (i, i + 1 < 30 ? i + 1 : -1).edge (i, i + 1 < 30 ? i + 1 : -1);
    EXPECT_EQ (doubled.count (102, 400), 401);
    EXPECT_EQ (doubled.count (102, 10), 11);

    CostGraph ring (100);
    ring.edge (-1, 0);
    for (int i = 0; i < 100; ++i)
        ring.edge (i, (i + 1) % 100).edge (i, (i + 2) % 100);
    EXPECT_EQ (ring.count (102, 400), 401);

    // Exactly at the budget is within it.
    EXPECT_EQ (CostGraph (3).edge (-1, 0).edge (0, 1).edge (1, 2).edge (2, -1).count (102, 5), 5);
}

//==============================================================================
// The chain's own count against what its render pass does: AddBlock counts its process calls.
TEST_F (ChainTest, RenderCostIsTheCallsOfTheRenderPass)
{
    auto* in = &chain.getInputNode();
    auto* out = &chain.getOutputNode();
    std::vector<AddBlock*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back (add (std::make_unique<AddBlock> (1.0f)));

    // A lattice over the first five, and the sixth in parallel to the output.
    connect (in, blocks[0]);
    for (int i = 0; i < 5; ++i)
        for (const int to : { i + 1, i + 2 })
            if (to <= 5)
                connect (blocks[(size_t) i], to < 5 ? static_cast<gsc::EffectBase*> (blocks[(size_t) to]) : out);
    connect (in, blocks[5]);
    connect (blocks[5], out);

    EXPECT_EQ (chain.getRenderCost(), 1 + (1 + 1 + 2 + 3 + 5) + 8 + 1 + 1);
    render (0.0f);
    int calls = 1; // the input node
    for (auto* b : blocks)
        calls += b->processed;
    calls += blocks[3]->processed + blocks[4]->processed + blocks[5]->processed; // the output node's calls
    EXPECT_EQ (chain.getRenderCost(), calls);

    // One more connection, counted before it is added: a second path to block 1, and so one
    // more to everything below it (1 + 1 + 2 + 3 to the blocks, 5 to the output).
    const gsc::ConnectionInfo extra { in, 0, blocks[1], 0 };
    EXPECT_EQ (chain.getRenderCost (&extra), chain.getRenderCost() + 12);
}
