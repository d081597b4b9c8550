#include "ChainFixture.h"
#include "support/MessagePump.h"

#include <thread>

using gsc::ConnectionInfo;

TEST_F (ChainTest, InstanceNumbersTakeTheLowestFreeAndKeepStoredOnes)
{
    auto* a = addGain();
    auto* b = addGain();
    auto* c = addGain();
    EXPECT_EQ (a->getInstanceNumber(), 0);
    EXPECT_EQ (b->getInstanceNumber(), 1);
    EXPECT_EQ (c->getInstanceNumber(), 2);

    remove (b);
    EXPECT_EQ (b->getInstanceNumber(), -1);
    auto* d = addGain();
    EXPECT_EQ (d->getInstanceNumber(), 1);

    auto stored = std::make_unique<gsc::CleanGain> (&owner.undo);
    stored->setInstanceNumber (5);
    EXPECT_EQ (add (std::move (stored))->getInstanceNumber(), 5);

    // Another type numbers on its own.
    EXPECT_EQ (add (std::make_unique<AddBlock> (0.0f))->getInstanceNumber(), 0);

    // Undoing d's addition and b's removal brings b back with the lowest free number.
    owner.undo.undo(); // AddBlock
    owner.undo.undo(); // stored 5
    owner.undo.undo(); // d
    owner.undo.undo(); // b's removal
    EXPECT_EQ (chain.indexOf (b), 2);
    EXPECT_EQ (b->getInstanceNumber(), 1);
}

TEST_F (ChainTest, SignalsSeeTheNodeInTheArrayAndRemovalsHandTheNodeToTheAction)
{
    std::vector<std::string> log;
    chain.effectAdded.connect ([&] (gsc::EffectBase* n) { log.push_back ("added@" + std::to_string (chain.indexOf (n))); });
    chain.effectRemoved.connect ([&] (gsc::EffectBase* n) { log.push_back ("removed@" + std::to_string (chain.indexOf (n))); });
    chain.connectionAdded.connect ([&] (const ConnectionInfo&) { log.push_back ("connected"); });
    chain.connectionRemoved.connect ([&] (const ConnectionInfo&) { log.push_back ("disconnected"); });

    auto* a = addGain();
    connect (&chain.getInputNode(), a);
    remove (a); // its incoming connection is the caller's business; nothing leaves a
    EXPECT_EQ (log, (std::vector<std::string> { "added@0", "connected", "removed@0" }));

    // The removed node is alive, owned by the action, and comes back as the same object.
    owner.undo.undo();
    EXPECT_EQ (chain.indexOf (a), 0);

    // Removing a connection that is not there still tells.
    log.clear();
    chain.removeConnection ({ a, 0, &chain.getOutputNode(), 0 });
    EXPECT_EQ (log, std::vector<std::string> { "disconnected" });
}

TEST_F (ChainTest, RemovingANodeTakesItsOutgoingConnectionsAlong)
{
    auto* a = addGain();
    connect (a, &chain.getOutputNode());
    connect (&chain.getInputNode(), a);
    owner.undo.beginNewTransaction();
    chain.removeConnectionsFrom (&chain.getInputNode(), &owner.undo);
    remove (a);
    EXPECT_EQ (describe(), "");
    EXPECT_TRUE (chain.getOutputNode().getConnectedInputs().isEmpty());

    owner.undo.undo(); // the removal, with the connection it took out
    EXPECT_EQ (describe(), "0>out:0");
}

TEST_F (ChainTest, DirtyFlagFollowsPerformAndUndo)
{
    struct Case
    {
        const char* what;
        bool dirtyBefore;
        bool dirtyAfterPerform;
        bool dirtyAfterUndo;
    };
    const Case cases[] = { { "edit on a clean preset", false, true, false },
                           { "edit on a modified preset", true, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::function<juce::UndoableAction*()>> edits = {
            [this] { return new gsc::AddOrRemoveEffect (chain, std::make_unique<gsc::CleanGain> (nullptr)); },
            [this] { return new gsc::AddOrRemoveConnection (chain, { &chain.getInputNode(), 0, &chain.getOutputNode(), 0 }, false); },
        };
        for (auto& makeEdit : edits)
        {
            preset.dirty = c.dirtyBefore;
            preset.notifications = 0;
            owner.undo.beginNewTransaction();
            ASSERT_TRUE (owner.undo.perform (makeEdit()));
            EXPECT_EQ (preset.dirty, c.dirtyAfterPerform);
            ASSERT_TRUE (owner.undo.undo());
            EXPECT_EQ (preset.dirty, c.dirtyAfterUndo);
            EXPECT_EQ (preset.notifications, c.dirtyBefore ? 0 : 2);
        }
    }

    // Without a preset manager every edit counts as made on a modified preset.
    chain.setPresetLink ({});
    EXPECT_TRUE (chain.isPresetDirty());
}

TEST_F (ChainTest, BlockParameterChangesMarkThePresetOnTheMessageThreadOnce)
{
    auto* a = addGain();
    preset.dirty = false;
    preset.notifications = 0;

    // From the message thread: at once.
    a->getParameterTree().getParameter ("gain")->setValueNotifyingHost (0.2f);
    EXPECT_TRUE (preset.dirty);
    EXPECT_EQ (preset.notifications, 1);

    preset.dirty = false;
    preset.notifications = 0;
    std::thread automation ([a] {
        for (int i = 0; i < 50; ++i)
            a->getParameterTree().getParameter ("gain")->setValueNotifyingHost ((float) i / 50.0f);
    });
    automation.join();
    EXPECT_FALSE (preset.dirty); // nothing touched on the automation thread

    pumpMessagesUntil ([&] { return preset.dirty; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (preset.dirty);
    EXPECT_EQ (preset.notifications, 1);
}

TEST_F (ChainTest, ANodeIsPreparedForTheRateItWillRunAt)
{
    // The graph's rate changes between the node's prepare and its entry into
    // the array (an oversampling switch on the audio thread does that): the
    // node must run prepared for the new rate.
    auto block = std::make_unique<AddBlock> (0.0f);
    block->onPrepare = [this] (double) { chain.prepareToPlay (96000.0, 256); };
    auto* raw = add (std::move (block));
    EXPECT_EQ (raw->getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (raw->getPreparedBlockSize(), 256);
    EXPECT_GE (raw->prepares, 2);

    // Without a change, one prepare at the graph's rate is enough, after the one that reserves
    // the buffers of the largest oversampling factor.
    auto* second = add (std::make_unique<AddBlock> (0.0f));
    EXPECT_EQ (second->prepares, 2);
    EXPECT_EQ (second->getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (second->getPreparedBlockSize(), 256);
}

TEST_F (ChainTest, ActionsWithoutANodeFailAndChangeNothing)
{
    EXPECT_FALSE (owner.undo.perform (new gsc::AddOrRemoveEffect (chain, std::unique_ptr<gsc::EffectBase>())));
    EXPECT_FALSE (owner.undo.perform (new gsc::AddOrRemoveEffect (chain, static_cast<gsc::EffectBase*> (nullptr))));
    EXPECT_TRUE (chain.getEffects().isEmpty());
    EXPECT_FALSE (owner.undo.canUndo());
}

//==============================================================================
TEST_F (ChainTest, InsertEffectSplitsAConnectionInOneUndoStep)
{
    connect (&chain.getInputNode(), &chain.getOutputNode());
    chain.getEditFunctions().insertEffect (std::make_unique<AddBlock> (1.0f), { &chain.getInputNode(), 0, &chain.getOutputNode(), 0 });
    EXPECT_EQ (describe(), "0>out:0 in>0:0");

    owner.undo.undo();
    EXPECT_EQ (describe(), "in>out:0");
    EXPECT_TRUE (chain.getEffects().isEmpty());
}

TEST_F (ChainTest, ReplaceEffectRedirectsOrBridges)
{
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    auto* b = add (std::make_unique<AddBlock> (2.0f));
    connect (&chain.getInputNode(), a);
    connect (a, b);
    connect (b, &chain.getOutputNode());
    b->setPosition (3.0f, 4.0f);

    auto replacement = std::make_unique<AddBlock> (5.0f);
    auto* r = replacement.get();
    chain.getEditFunctions().replaceEffect (std::move (replacement), b);
    EXPECT_EQ (chain.indexOf (b), -1);
    EXPECT_EQ (describe(), "0>1:0 1>out:0 in>0:0");
    EXPECT_EQ (r->getXPosition(), 3.0f);
    EXPECT_EQ (render (0.0f)[0], 6.0f);

    owner.undo.undo();
    EXPECT_EQ (describe(), "0>1:0 1>out:0 in>0:0");
    EXPECT_EQ (chain.indexOf (b), 1);
    EXPECT_EQ (chain.indexOf (r), -1);

    chain.getEditFunctions().replaceEffect (nullptr, b);
    EXPECT_EQ (describe(), "0>out:0 in>0:0");
    EXPECT_EQ (render (0.0f)[0], 1.0f);
}

TEST_F (ChainTest, BridgingRemovesEveryIncomingConnection)
{
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    auto* b = add (std::make_unique<AddBlock> (2.0f));
    auto* c = add (std::make_unique<AddBlock> (4.0f));
    connect (&chain.getInputNode(), a);
    connect (&chain.getInputNode(), b);
    connect (a, c);
    connect (b, c);
    connect (c, &chain.getOutputNode());

    chain.getEditFunctions().replaceEffect (nullptr, c);
    EXPECT_EQ (chain.indexOf (c), -1);
    // No input-node connection ends at c: bridged from a, the first node in the
    // array; b's link to c is gone too.
    EXPECT_EQ (describe(), "0>out:0 in>0:0 in>1:0");
    EXPECT_TRUE (chain.getOutputNode().getConnectedInputs().size() == 1);
}

//==============================================================================
TEST_F (ChainTest, RenderFollowsConnectionsDepthFirst)
{
    // Empty graph: the pass never reaches the output node, the wet part is silence.
    EXPECT_EQ (render (0.5f)[0], 0.0f);

    connect (&chain.getInputNode(), &chain.getOutputNode());
    EXPECT_EQ (render (0.5f)[10], 0.5f);

    // in -> A -> B -> out, and A -> out as well: the output node runs once per
    // incoming connection and the last one processed wins. A's connections run
    // from the last added to the first.
    owner.undo.undo();
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    auto* b = add (std::make_unique<AddBlock> (10.0f));
    connect (&chain.getInputNode(), a);
    connect (a, &chain.getOutputNode());
    connect (a, b);
    connect (b, &chain.getOutputNode());
    EXPECT_EQ (render (0.0f)[0], 1.0f);
    EXPECT_EQ (b->processed, 1);

    // A node whose audio output leads nowhere is not computed.
    auto* idle = add (std::make_unique<AddBlock> (100.0f));
    connect (&chain.getInputNode(), idle);
    render (0.0f);
    EXPECT_EQ (idle->processed, 0);
}

TEST_F (ChainTest, MultiInputNodeWaitsForAllItsInputs)
{
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    auto* b = add (std::make_unique<AddBlock> (2.0f));
    auto* mix = add (std::make_unique<AddBlock> (0.0f, 2, 1));
    connect (&chain.getInputNode(), a);
    connect (&chain.getInputNode(), b);
    connect (a, mix, 0);
    connect (b, mix, 1);
    connect (mix, &chain.getOutputNode());

    render (0.0f);
    EXPECT_EQ (mix->processed, 1);
    EXPECT_EQ (mix->getReceivedInputs(), 0); // reset after the pass
    render (0.0f);
    EXPECT_EQ (mix->processed, 2);
}

TEST_F (ChainTest, BypassReturnsTheInputAndABusyGraphPassesTheBlock)
{
    connect (&chain.getInputNode(), add (std::make_unique<AddBlock> (1.0f)));
    connect (chain.getEffects()[0], &chain.getOutputNode());
    EXPECT_EQ (render (0.25f)[0], 1.25f);

    owner.tree.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (render (0.25f)[0], 0.25f);
    owner.tree.getParameter ("bypass")->setValueNotifyingHost (0.0f);

    chain.lockBusy();
    EXPECT_EQ (render (0.25f)[0], 0.25f);
    chain.unlockBusy();

    // Host blocks larger than the prepared size are rendered in slices.
    const auto big = render (0.25f, 200);
    EXPECT_EQ (big[199], 1.25f);
}

TEST_F (ChainTest, ACycleFromStoredStateDoesNotRecurseForever)
{
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    auto* b = add (std::make_unique<AddBlock> (1.0f));
    connect (&chain.getInputNode(), a);
    connect (a, b);
    connect (b, a);
    const auto out = render (0.0f);
    EXPECT_EQ (out[0], 0.0f); // never reaches the output
    EXPECT_LT (a->processed, 10);
}

TEST_F (ChainTest, BlockResetRequestPreparesTheBlocksAgain)
{
    auto* a = add (std::make_unique<AddBlock> (1.0f));
    const auto before = a->prepares;
    chain.requestBlockReset();
    render (0.0f);
    EXPECT_EQ (a->prepares, before + 1);
    EXPECT_FALSE (chain.isBlockResetPending());
}
