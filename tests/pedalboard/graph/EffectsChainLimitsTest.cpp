#include "ChainFixture.h"
#include "support/HostileGraphs.h"

#include <functional>

// What a graph may hold: every way a connection enters the graph (an edit, a restore, an undo)
// stays within the connection limits and the render-cost budget, and a stored graph past them
// leaves the present graph as it was.
namespace
{
/** Collects the log's lines while it lives. */
struct LogLines : juce::Logger
{
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

class ChainLimitsTest : public ChainTest
{
protected:
    /** Performs the addition as its own transaction; returns whether the chain took it. */
    bool tryConnect (gsc::EffectBase* from, gsc::EffectBase* to)
    {
        owner.undo.beginNewTransaction();
        return owner.undo.perform (new gsc::AddOrRemoveConnection (chain, { from, 0, to, 0 }, false));
    }

    /** The present graph, input -> g0 -> out, with its undo history emptied. */
    void buildSmallGraph()
    {
        auto* g = addGain();
        connect (&chain.getInputNode(), g);
        connect (g, &chain.getOutputNode());
        owner.undo.clearUndoHistory();
    }
};

TEST_F (ChainLimitsTest, AConnectionThatIsThereAlreadyOrOverAPortsLimitIsRefused)
{
    LogLines log;
    auto* in = &chain.getInputNode();
    auto* out = &chain.getOutputNode();
    ASSERT_TRUE (tryConnect (in, out));
    EXPECT_FALSE (tryConnect (in, out)) << "the same connection twice";
    EXPECT_EQ (in->getConnections (0).size(), 1);
    EXPECT_EQ (owner.undo.getNumActionsInCurrentTransaction(), 0) << "a refused connection leaves no step to undo";
    EXPECT_TRUE (log.lines[0].contains ("there already")) << log.lines[0];

    std::vector<AddBlock*> blocks;
    for (int i = 0; i < gsc::EffectsChain::maxConnectionsPerPort; ++i)
        blocks.push_back (add (std::make_unique<AddBlock> (0.0f)));
    for (int i = 1; i < gsc::EffectsChain::maxConnectionsPerPort; ++i)
        EXPECT_TRUE (tryConnect (in, blocks[(size_t) i]));
    EXPECT_FALSE (tryConnect (in, blocks[0])) << "one more than a port may hold";
    EXPECT_EQ (in->getConnections (0).size(), gsc::EffectsChain::maxConnectionsPerPort);
}

TEST_F (ChainLimitsTest, TheGraphHoldsAtMostItsNumberOfConnections)
{
    // Blocks the input does not reach: their connections cost no render work, only their count
    // is bounded.
    std::vector<gsc::EffectBase*> blocks;
    for (int i = 0; i < 60; ++i)
        blocks.push_back (add (std::make_unique<AddBlock> (0.0f)));
    int added = 0;
    for (int i = 0; i < 60; ++i)
        for (int step = 1; step <= gsc::EffectsChain::maxConnectionsPerPort; ++step)
            added += tryConnect (blocks[(size_t) i], blocks[(size_t) ((i + step) % 60)]) ? 1 : 0;
    EXPECT_EQ (added, gsc::EffectsChain::maxConnections);
}

TEST_F (ChainLimitsTest, AConnectionThatWouldPassTheRenderBudgetIsRefusedAndUndoNeverBringsOneBack)
{
    // Block i -> i + 1 and i + 2: the paths to each block, and so its renders, grow as the
    // Fibonacci numbers.
    std::vector<gsc::EffectBase*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back (addGain());
    connect (&chain.getInputNode(), blocks[0]);
    gsc::ConnectionInfo refused;
    for (int i = 0; i < 20 && refused.source == nullptr; ++i)
        for (const int to : { i + 1, i + 2 })
            if (to < 20 && refused.source == nullptr && ! tryConnect (blocks[(size_t) i], blocks[(size_t) to]))
                refused = { blocks[(size_t) i], 0, blocks[(size_t) to], 0 };
    ASSERT_NE (refused.source, nullptr);
    EXPECT_GT (chain.getRenderCost (&refused), gsc::EffectsChain::maxRenderCost);
    EXPECT_LE (chain.getRenderCost(), gsc::EffectsChain::maxRenderCost);
    EXPECT_FALSE (refused.source->getConnections (0).contains (refused));

    // Removing and bringing back connections by undo and redo passes through graphs that cost
    // no more than this one.
    const auto graph = describe();
    while (owner.undo.canUndo())
        owner.undo.undo();
    while (owner.undo.canRedo())
    {
        owner.undo.redo();
        EXPECT_LE (chain.getRenderCost(), gsc::EffectsChain::maxRenderCost);
    }
    EXPECT_EQ (describe(), graph);
}

TEST_F (ChainLimitsTest, StoredGraphsPastTheLimitsAreRefusedWholeAndTheGraphStays)
{
    struct Row
    {
        const char* name;
        std::function<std::unique_ptr<juce::XmlElement>()> graph;
        const char* reason; // empty: restored
    };
    const std::vector<Row> rows {
        { "lattice of 40", [] { return hostileGraphs::lattice (40); }, "fan out" },
        { "lattice of 10", [] { return hostileGraphs::lattice (10); }, "" }, // 233 renders
        // Each second connection is a duplicate, dropped: a plain chain remains.
        { "doubled chain of 24", [] { return hostileGraphs::doubledChain (24); }, "" },
        { "ring of 100 with fan-out", [] { return hostileGraphs::fanOutCycle (100); }, "fan out" },
        { "101 blocks", [] { return hostileGraphs::graph (101, {}); }, "more than 100 blocks" },
        { "9 pairs on a port", [] { return hostileGraphs::repeatedConnection (9); }, "holds 9 connections" },
        { "10 000 times the same connection", [] { return hostileGraphs::repeatedConnection (10000); }, "holds 10000 connections" },
        { "100 000 pairs", [] { return hostileGraphs::manyPairs (100000); }, "holds 100000 connections" },
        { "401 connections over many ports",
          []
          {
              std::vector<hostileGraphs::Edge> edges;
              for (int i = 0; i < 100 && edges.size() < 401; ++i)
                  for (int step = 1; step <= 5 && edges.size() < 401; ++step)
                      edges.emplace_back (i, (i + step) % 100);
              return hostileGraphs::graph (100, edges);
          },
          "more than 400 connections" },
    };

    for (const auto& row : rows)
    {
        chain.restoreStateXml (&owner.undo, *juce::parseXML ("<effect_chain/>"), { 1, 0, 0 }, false);
        buildSmallGraph();
        const auto before = describe();
        const auto stored = row.graph();
        const auto reason = chain.checkStateXml (*stored);

        LogLines log;
        chain.restoreStateXml (&owner.undo, *stored, { 1, 0, 0 }, false);
        if (juce::String (row.reason).isEmpty())
        {
            EXPECT_TRUE (reason.isEmpty()) << row.name << ": " << reason;
            EXPECT_NE (describe(), before) << row.name;
            EXPECT_LE (chain.getRenderCost(), gsc::EffectsChain::maxRenderCost) << row.name;
            continue;
        }
        EXPECT_TRUE (reason.contains (row.reason)) << row.name << ": " << reason;
        EXPECT_EQ (describe(), before) << row.name << ": the graph is left as it was";
        EXPECT_EQ (chain.getEffects().size(), 1) << row.name;
        EXPECT_FALSE (owner.undo.canUndo()) << row.name << ": nothing was done";
        EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (reason)) << row.name << ": the log says why";
    }
}

TEST_F (ChainLimitsTest, AConnectionStoredTwiceIsRestoredOnce)
{
    // input -> g0 twice, g0 -> out three times: within every limit, each restored once.
    chain.restoreStateXml (&owner.undo, *hostileGraphs::graph (1, { { -1, 0 }, { -1, 0 }, { 0, -1 }, { 0, -1 }, { 0, -1 } }),
                           { 1, 0, 0 }, false);
    EXPECT_EQ (describe(), "0>out:0 in>0:0");
}
