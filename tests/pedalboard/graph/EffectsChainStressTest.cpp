#include "ChainFixture.h"

#include <random>
#include <thread>

// The audio thread renders while the message thread edits the graph in every
// way it can: additions, removals, connections, undo, redo and restores. Under
// the sanitizers this checks for races and use-after-free; the assertions check
// that every rendered block is either processed or passed through whole.
TEST_F (ChainTest, AudioThreadRendersWhileTheMessageThreadEdits)
{
    juce::ScopedNoDenormals noDenormals;

    // Blocks that add a known constant, so every processed output is a sum of
    // them and a block that met the busy flag comes out exactly as it went in.
    const auto stored = chain.createStateXml (false);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, passedThrough { 0 }, bad { 0 };

    std::thread audio ([&] {
        juce::ScopedNoDenormals audioDenormals;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        constexpr float input = 1000.0f;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 64);
            chain.getHostTempo().store (120.0);
            chain.process (buffer, midi, nullptr);

            const auto first = buffer.getSample (0, 0);
            bool uniform = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    uniform = uniform && std::isfinite (buffer.getSample (c, i)) && buffer.getSample (c, i) == first;
            // Additions of whole numbers to 1000: processed results are whole,
            // silence is 0; anything else is a torn or half-rendered block.
            if (! uniform || first != std::floor (first))
                ++bad;
            if (first == input)
                ++passedThrough;
            ++blocks;
        }
    });

    std::mt19937 random (1234);
    auto pick = [&random] (int n) { return (int) (random() % (unsigned) juce::jmax (1, n)); };
    std::vector<gsc::EffectBase*> nodes;

    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int edits = 0;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto& effects = chain.getEffects();
        owner.undo.beginNewTransaction();
        switch (pick (7))
        {
            case 0:
            case 1:
                // A node is rendered once per path that reaches it: keep the
                // graph small enough that the number of paths stays small too.
                if (effects.size() < 8)
                    owner.undo.perform (new gsc::AddOrRemoveEffect (chain, std::make_unique<AddBlock> ((float) (1 + pick (3)))));
                break;
            case 2:
                if (! effects.isEmpty())
                {
                    auto* victim = effects[pick (effects.size())];
                    // Connections that end at the node go first, as every caller does.
                    for (auto* n : effects)
                        for (auto& c : std::vector<gsc::ConnectionInfo> (n->getConnections (0).begin(), n->getConnections (0).end()))
                            if (c.destination == victim)
                                owner.undo.perform (new gsc::AddOrRemoveConnection (chain, c, true));
                    for (auto& c : std::vector<gsc::ConnectionInfo> (chain.getInputNode().getConnections (0).begin(),
                                                                     chain.getInputNode().getConnections (0).end()))
                        if (c.destination == victim)
                            owner.undo.perform (new gsc::AddOrRemoveConnection (chain, c, true));
                    owner.undo.perform (new gsc::AddOrRemoveEffect (chain, victim));
                }
                break;
            case 3:
            {
                // Forward connections only (by array position), so the graph stays acyclic.
                const auto n = effects.size();
                const auto from = pick (n + 1) - 1; // -1 = input node
                const auto to = from + 1 + pick (n - from);
                auto* source = from < 0 ? static_cast<gsc::EffectBase*> (&chain.getInputNode()) : effects[from];
                auto* destination = to >= n ? static_cast<gsc::EffectBase*> (&chain.getOutputNode()) : effects[to];
                if (source != nullptr && destination != nullptr && source->getConnections (0).size() < 2)
                    owner.undo.perform (new gsc::AddOrRemoveConnection (chain, { source, 0, destination, 0 }, false));
                break;
            }
            case 4:
                owner.undo.undo();
                break;
            case 5:
                owner.undo.redo();
                break;
            case 6:
                chain.restoreStateXml (&owner.undo, pick (2) == 0 ? *stored : *chain.createStateXml (false), { 1, 0, 0 }, false);
                break;
        }
        ++edits;
    }

    stop = true;
    audio.join();

    RecordProperty ("edits", edits);
    RecordProperty ("blocks", blocks.load());
    RecordProperty ("passed_through_busy", passedThrough.load());
    EXPECT_GT (edits, 100);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (bad.load(), 0);

    // The graph is consistent: every connection ends in the graph.
    for (auto* n : chain.getEffects())
        for (auto& c : n->getConnections (0))
            EXPECT_TRUE (c.destination == &chain.getOutputNode() || chain.indexOf (c.destination) >= 0);
    for (auto& c : chain.getInputNode().getConnections (0))
        EXPECT_TRUE (c.destination == &chain.getOutputNode() || chain.indexOf (c.destination) >= 0);

    // Old steps were dropped from the history along the way; undoing what is
    // left and restoring the empty graph still ends clean.
    while (owner.undo.canUndo())
        owner.undo.undo();
    chain.restoreStateXml (&owner.undo, *stored, { 1, 0, 0 }, false);
    EXPECT_EQ (describe(), "");
    EXPECT_TRUE (chain.getEffects().isEmpty());
    EXPECT_EQ (render (1.0f)[0], 0.0f);
}
