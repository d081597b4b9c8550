/*
 * Tests saving and restoring a chain. createStateXml writes each effect, then the input and the
 * output nodes, as an "effect" element with uid, inst, name, parameters, and per-port attributes
 * that name each destination's index (-1 for the output node) and its port. restoreStateXml
 * rebuilds nodes, instance numbers, parameters and connections from such an element. It does so as
 * one undo step, suspends forwarding while it runs, runs on the message thread, and drops what it
 * cannot use in damaged input. The helpers write test graphs with short placeholders and read and
 * set gains in dB.
 */
#include "ChainFixture.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
const juce::String gainUid = gsc::CleanGain::typeUid;
const juce::String inUid = gsc::InputProcessor::typeUid;
const juce::String outUid = gsc::OutputProcessor::typeUid;

/** Text with G, IN and OUT standing for the clean gain's and the fixed nodes' uids. */
std::unique_ptr<juce::XmlElement> parse (juce::String text)
{
    // Only quoted whole values are replaced, so G, IN and OUT elsewhere in the text stay as
    // written.
    text = text.replace ("\"G\"", "\"" + gainUid + "\"").replace ("\"IN\"", "\"" + inUid + "\"").replace ("\"OUT\"", "\"" + outUid + "\"");
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

void setGain (gsc::EffectBase& block, float db)
{
    auto* p = block.getParameterTree().getParameter ("gain");
    // The gain parameter takes a normalised value, so the dB figure is converted first.
    p->setValueNotifyingHost (p->convertTo0to1 (db));
}

float getGain (gsc::EffectBase& block)
{
    // The raw value is in dB, matching what setGain was given.
    return block.getParameterTree().getRawParameterValue ("gain")->load();
}
} // namespace

class ChainStateTest : public ChainTest
{
protected:
    /** in -> g0 -> g1 -> out, g0 -> out too, with parameters and positions set. */
    void buildReferenceGraph()
    {
        // Adding and removing g2, then adding a node numbered 7, leaves instances 0, 1 and 7, so a
        // restore must keep stored numbers rather than renumber.
        auto* g0 = addGain();
        auto* g1 = addGain();
        auto* g2 = addGain();
        setGain (*g0, 6.0f);
        setGain (*g1, -3.5f);
        g1->setPosition (120.0f, 40.5f);
        g2->setForwardingSlotIndex (2);
        remove (g2); // leaves a gap in nothing: removals renumber nothing
        auto stored = std::make_unique<gsc::CleanGain> (&owner.undo);
        stored->setInstanceNumber (7);
        auto* g7 = add (std::move (stored));
        connect (&chain.getInputNode(), g0);
        connect (g0, g1);
        connect (g0, &chain.getOutputNode());
        connect (g1, g7);
        connect (g7, &chain.getOutputNode());
        // Moving the input node lets the restore test check that a fixed node's position comes
        // back too.
        chain.getInputNode().setPosition (-10.0f, 5.0f);
    }

    std::string instances()
    {
        std::string text;
        // Numbers are joined with single spaces in the chain's order, for example "0 1 7".
        for (auto* n : chain.getEffects())
            text += (text.empty() ? "" : " ") + std::to_string (n->getInstanceNumber());
        return text;
    }

    void restore (const juce::XmlElement& xml, bool presetLoad = false)
    {
        chain.restoreStateXml (&owner.undo, xml, { 1, 0, 0 }, presetLoad);
    }
};

TEST_F (ChainStateTest, WriteRestoreWriteGivesTheSameElement)
{
    buildReferenceGraph();
    for (bool forPreset : { false, true })
    {
        SCOPED_TRACE (forPreset);
        // Both the full and the preset form are written, restored into a separate chain and
        // written again, and the two strings must match.
        const auto written = chain.createStateXml (forPreset)->toString();

        ChainOwner otherOwner;
        gsc::EffectsChain other (otherOwner.tree, [] (int) {});
        other.restoreStateXml (&otherOwner.undo, *juce::parseXML (written), { 1, 0, 0 }, false);
        EXPECT_EQ (other.createStateXml (forPreset)->toString(), written);
    }

    const auto xml = chain.createStateXml (false);
    EXPECT_TRUE (gsc::EffectsChain::isChainStateXml (xml.get()));
    auto* first = xml->getFirstChildElement();
    EXPECT_EQ (first->getStringAttribute ("uid"), gainUid);
    // The attribute order is fixed: uid, then inst, then name.
    EXPECT_EQ (first->getAttributeName (0), "uid");
    EXPECT_EQ (first->getAttributeName (1), "inst");
    EXPECT_EQ (first->getAttributeName (2), "name");
    // g0's connections are written in the order they were made: to g1 (index 1) first, then to the
    // output (-1).
    EXPECT_EQ (first->getChildByName ("port_0")->getStringAttribute ("connection_0"), "1"); // in the order added
    EXPECT_EQ (first->getChildByName ("port_0")->getStringAttribute ("connection_1"), "-1");
    // The three effects take indices 0 to 2, so the input node is child 3 and the output node
    // child 4; the output node has no outputs and so no port_0.
    EXPECT_EQ (xml->getChildElement (3)->getStringAttribute ("uid"), inUid);
    EXPECT_EQ (xml->getChildElement (4)->getStringAttribute ("uid"), outUid);
    EXPECT_EQ (xml->getChildElement (4)->getChildByName ("port_0"), nullptr);

    const auto preset = chain.createStateXml (true);
    // The preset form leaves the forwarding slot out of every node's Parameters element.
    for (auto* e : preset->getChildIterator())
        EXPECT_FALSE (e->getFirstChildElement()->hasAttribute ("forwarding_params_slot_index"));
}

TEST_F (ChainStateTest, RestoreRebuildsNodesNumbersParametersAndConnections)
{
    buildReferenceGraph();
    const auto xml = chain.createStateXml (false);
    const auto graph = describe();

    restore (*parse ("<effect_chain/>"));
    EXPECT_TRUE (chain.getEffects().isEmpty());
    EXPECT_EQ (describe(), "");

    // Restoring over the empty graph brings back the same connections, gains and positions, and
    // keeps instance number 7.
    restore (*xml);
    EXPECT_EQ (describe(), graph);
    EXPECT_EQ (instances(), "0 1 7");
    EXPECT_FLOAT_EQ (getGain (*chain.getEffects()[0]), 6.0f);
    EXPECT_FLOAT_EQ (getGain (*chain.getEffects()[1]), -3.5f);
    EXPECT_EQ (chain.getEffects()[1]->getXPosition(), 120.0f);
    EXPECT_EQ (chain.getInputNode().getXPosition(), -10.0f);

    // The whole rebuild is one undo step, which brings back the empty graph;
    // undoing the emptying brings back the original objects and connections.
    owner.undo.undo();
    EXPECT_EQ (describe(), "");
    owner.undo.undo();
    EXPECT_EQ (describe(), graph);
    // A node that comes back through undo is numbered again, lowest free first.
    EXPECT_EQ (instances(), "0 1 2");
}

// A preset load keeps the fixed node's parameters but still applies its stored position; an
// ordinary restore applies both.
TEST_F (ChainStateTest, PresetLoadKeepsTheFixedNodesParametersAndMovesThem)
{
    chain.getOutputNode().getParameterTree().getParameter ("on_off")->setValueNotifyingHost (0.0f);
    auto xml = parse (R"(<effect_chain>
        <effect uid="OUT" inst="-1"><Parameters x_pos="7" y_pos="8"><PARAM id="on_off" value="1"/></Parameters></effect>
      </effect_chain>)");

    owner.undo.beginNewTransaction();
    restore (*xml, true);
    EXPECT_EQ (chain.getOutputNode().getParameterTree().getRawParameterValue ("on_off")->load(), 0.0f);
    EXPECT_EQ (chain.getOutputNode().getXPosition(), 7.0f);
    EXPECT_EQ (chain.getOutputNode().getYPosition(), 8.0f);

    restore (*xml, false);
    EXPECT_EQ (chain.getOutputNode().getParameterTree().getRawParameterValue ("on_off")->load(), 1.0f);
}

TEST_F (ChainStateTest, MalformedAndUnusualInputTable)
{
    struct Case
    {
        const char* what;
        const char* xml;
        const char* graph;
        const char* instances;
    };
    // Each case gives the stored text, the graph expected after it and the instance numbers.
    // connection_N names the destination's index, with -1 for the output node, and
    // connection_end_N names the destination's port. Skipped elements keep their place in the
    // indexing, so later indices still reach the same blocks.
    const Case cases[] = {
        { "no effect child empties the graph", "<effect_chain><other/></effect_chain>", "", "" },
        { "a port element with three attributes yields one connection",
          R"(<effect_chain><effect uid="G" inst="0"><Parameters/><port_0 connection_0="-1" connection_end_0="0" connection_1="0"/></effect>
             <effect uid="IN"><Parameters/><port_0 connection_0="0" connection_end_0="0"/></effect></effect_chain>)",
          "0>out:0 in>0:0", "0" },
        { "a destination beyond the array is dropped",
          R"(<effect_chain><effect uid="G"><port_0 connection_0="5" connection_end_0="0"/></effect><effect uid="G"/><effect uid="G"/>
             <effect uid="IN"><Parameters/><port_0 connection_0="0" connection_end_0="0"/></effect></effect_chain>)",
          "in>0:0", "0 1 2" },
        { "stored instance numbers are kept, missing ones get the lowest free",
          R"(<effect_chain><effect uid="G" inst="2"/><effect uid="G"/><effect uid="G" inst="0"/></effect_chain>)", "", "2 0 0" },
        { "a skipped element keeps later indices on their blocks",
          R"(<effect_chain>
               <effect uid="G" inst="0"><Parameters/><port_0 connection_0="2" connection_end_0="0" connection_1="1" connection_end_1="0"/></effect>
               <effect uid="0000-UNKNOWN" inst="0"><Parameters/><port_0 connection_0="2" connection_end_0="0"/></effect>
               <effect uid="G" inst="1"><Parameters/><port_0 connection_0="-1" connection_end_0="0"/></effect>
               <effect uid="IN"><Parameters/><port_0 connection_0="0" connection_end_0="0"/></effect></effect_chain>)",
          "0>1:0 1>out:0 in>0:0", "0 1" },
        { "an element without uid is skipped and keeps its position",
          R"(<effect_chain><effect inst="0"/><effect uid="G"><port_0 connection_0="-1" connection_end_0="0"/></effect>
             <effect uid="IN"><port_0 connection_0="1" connection_end_0="0"/></effect></effect_chain>)",
          "0>out:0 in>0:0", "0" },
        { "self connections and out-of-range ports are dropped",
          R"(<effect_chain><effect uid="G"><port_0 connection_0="0" connection_end_0="0" connection_1="-1" connection_end_1="1"
               connection_2="-1" connection_end_2="-1"/><port_1 connection_0="-1" connection_end_0="0"/></effect></effect_chain>)",
          "", "0" },
        { "missing attributes read as 0",
          R"(<effect_chain><effect uid="G"/><effect uid="G"><port_0 a="1" b="2"/></effect>
             <effect uid="IN"><port_0 connection_end_0="0" connection_0="1"/></effect></effect_chain>)",
          "1>0:0 in>1:0", "0 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from the reference graph, so each restore must replace a non-empty
        // graph, not just fill an empty one.
        buildReferenceGraph();
        restore (*parse (c.xml));
        EXPECT_EQ (describe(), c.graph);
        EXPECT_EQ (instances(), c.instances);
        render (0.5f); // whatever was stored, a render pass is safe
        // Emptying the chain here lets the next case build its reference graph from scratch.
        restore (*parse ("<effect_chain/>"));
    }
}

TEST_F (ChainStateTest, MissingParametersLeaveDefaults)
{
    // The gain sits on an element other than Parameters, so it is not read: the gain stays at its
    // default 0 dB and the slot at -1.
    restore (*parse (R"(<effect_chain><effect uid="G"><Other gain="9"/></effect><effect uid="G"/></effect_chain>)"));
    ASSERT_EQ (chain.getEffects().size(), 2);
    EXPECT_EQ (getGain (*chain.getEffects()[0]), 0.0f);
    EXPECT_EQ (chain.getEffects()[0]->getForwardingSlotIndex(), -1);
}

TEST_F (ChainStateTest, RestoreSuspendsForwardingAndTellsTheHostOnce)
{
    bool suppressed = false;
    std::vector<std::string> log;
    // The three callbacks report whether forwarding is suppressed, set it, and tell the host.
    chain.setForwardingLink ({ [&] { return suppressed; },
                               [&] (bool s) {
                                   suppressed = s;
                                   log.push_back (s ? "suppress" : "resume");
                               },
                               [&] { log.push_back ("host"); } });
    chain.effectAdded.connect ([&] (gsc::EffectBase*) { log.push_back (suppressed ? "added(quiet)" : "added(loud)"); });
    chain.stateRestored.connect ([&] { log.push_back ("restored"); });

    restore (*parse (R"(<effect_chain><effect uid="G"/></effect_chain>)"));
    // The restore suppresses forwarding, adds effects quietly, announces the restore, then resumes
    // and tells the host exactly once.
    EXPECT_EQ (log, (std::vector<std::string> { "suppress", "added(quiet)", "restored", "resume", "host" }));

    // Already suppressed by the caller: stays so, and the caller tells the host.
    log.clear();
    suppressed = true;
    restore (*parse ("<effect_chain/>"));
    // When the caller had already suppressed forwarding, the restore sets suppression again at the
    // end instead of resuming, and the host is not told.
    EXPECT_EQ (log, (std::vector<std::string> { "suppress", "restored", "suppress" }));
}

TEST_F (ChainStateTest, WorkerThreadRestoreRunsOnTheMessageThread)
{
    std::vector<bool> addedOnMessageThread;
    chain.effectAdded.connect ([&] (gsc::EffectBase*) {
        addedOnMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    });

    const auto xml = parse (R"(<effect_chain><effect uid="G"/><effect uid="G"/></effect_chain>)");
    auto done = std::make_shared<juce::WaitableEvent>();
    bool graphEmptyOnWorker = false;
    std::thread worker ([&] {
        // Called off the message thread, the restore is posted and returns at once, so the graph
        // is still empty and the event unset.
        chain.restoreState (&owner.undo, xml.get(), { 1, 0, 0 }, false, done);
        graphEmptyOnWorker = chain.getEffects().isEmpty() && ! done->wait (0);
    });
    worker.join();
    EXPECT_TRUE (graphEmptyOnWorker);

    // The posted restore runs only while messages are pumped, and it sets the event once the graph
    // is built.
    pumpMessagesUntil ([&] { return done->wait (0); });
    EXPECT_EQ (chain.getEffects().size(), 2);
    EXPECT_EQ (addedOnMessageThread, (std::vector<bool> { true, true }));

    // On the message thread it runs at once.
    auto here = std::make_shared<juce::WaitableEvent>();
    // On the message thread the restore runs within the call, so the event is already set on
    // return.
    chain.restoreState (&owner.undo, parse ("<effect_chain/>").get(), { 1, 0, 0 }, false, here);
    EXPECT_TRUE (here->wait (0));
    EXPECT_TRUE (chain.getEffects().isEmpty());
}

TEST_F (ChainStateTest, NoRecordedStepOutlivesTheNodesARestoreRemoved)
{
    buildReferenceGraph();
    owner.undo.clearUndoHistory();

    {
        // A first preset load: the rebuild runs on the loading action's own
        // manager, and that action is discarded at once with the old nodes.
        juce::UndoManager loadActions;
        // The rebuild is recorded on this local manager, which is destroyed at the end of the
        // scope together with the step that refers to the old nodes.
        chain.restoreStateXml (&loadActions, *parse (R"(<effect_chain><effect uid="G"/>
            <effect uid="IN"><port_0 connection_0="0" connection_end_0="0"/></effect></effect_chain>)"),
                               { 1, 0, 0 }, true);
        EXPECT_TRUE (loadActions.canUndo());
    }

    // Nothing on the chain's own manager refers to the deleted nodes.
    EXPECT_FALSE (owner.undo.canUndo());
    // With no step on the chain's manager, undo does nothing and the restored graph stays, so
    // rendering touches only live nodes.
    owner.undo.undo();
    EXPECT_EQ (describe(), "in>0:0");
    render (0.5f);
}

TEST_F (ChainStateTest, RestoreDuringAnUndoStopsWhenRemovalsAreRefused)
{
    buildReferenceGraph();
    struct RestoreOnUndo : juce::UndoableAction
    {
        RestoreOnUndo (gsc::EffectsChain& c, juce::UndoManager& u) : chain (c), undoManager (u) {}
        bool perform() override { return true; }
        bool undo() override
        {
            // This restore runs while the manager is undoing, so its own performs are refused and
            // it must return without leaving connections to removed nodes.
            chain.restoreStateXml (&undoManager, *parse ("<effect_chain/>"), { 1, 0, 0 }, false);
            return true;
        }
        gsc::EffectsChain& chain;
        juce::UndoManager& undoManager;
    };

    owner.undo.beginNewTransaction();
    owner.undo.perform (new RestoreOnUndo (chain, owner.undo));
    owner.undo.undo(); // performs are refused while undoing: must return

    // No connection may point at a node outside the graph.
    for (auto* n : chain.getEffects())
        for (auto& c : n->getConnections (0))
            EXPECT_TRUE (c.destination == &chain.getOutputNode() || chain.indexOf (c.destination) >= 0);
    // A render after the interrupted restore must not reach any node outside the graph.
    render (0.5f);
}
