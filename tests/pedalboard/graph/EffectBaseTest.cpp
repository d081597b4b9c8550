/*
 * Tests the node behaviour shared by every effect through a probe subclass that doubles each
 * sample when processing, counts prepare calls and records input-connection notifications in call
 * order. Each test builds probes or the fixed input and output processors directly. It prepares
 * them where audio or input buffers matter, then drives processNode, connection edits, state
 * writing and reading, metering, or the shared convolution queue, and checks the base's results.
 * The queue test counts the process's threads by name, so other threads starting or ending during
 * it would disturb the counts.
 */
#include "pedalboard/graph/EffectBase.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A block with configurable ports that records what the base calls. */
class ProbeBlock : public gsc::EffectBase
{
public:
    // The port lists are moved into the base, so one probe class serves the plain, two-input,
    // source-only and no-output shapes used below; the category is kept here only to be returned
    // by getCategory.
    explicit ProbeBlock (PortTypes inputs = { Audio }, PortTypes outputs = { Audio }, int categoryValue = utility)
        : EffectBase ("Probe", makeParameters(), std::move (inputs), std::move (outputs), nullptr),
          categoryValue (categoryValue)
    {
    }

    static ParameterList makeParameters()
    {
        // Starting from the base's on/off list keeps "on_off" present, which setOn relies on;
        // "amount" is added after it with range 0 to 10 and default 1.
        auto list = createOnOffParameterList();
        list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 0 }, "", 0.0f, 10.0f, 1.0f));
        return list;
    }

    int getCategory() const override { return categoryValue; }
    juce::String getTypeUid() const override { return "PROBE"; }
    void prepare (double, int) override { ++prepares; }
    // Doubling makes processing visible: a sample of 1 reads 2 after one processed pass and would
    // read 4 after a second.
    void process (juce::AudioBuffer<float>& b) override { b.applyGain (2.0f); }
    // Each call appends one (port, connected) pair, so duplicates and their order stay visible to
    // the connection test.
    void inputConnectionChanged (int port, bool connected) override { notifications.push_back ({ port, connected }); }

    void setOn (bool on) { getParameterTree().getParameter ("on_off")->setValueNotifyingHost (on ? 1.0f : 0.0f); }
    void setAmount (float v)
    {
        auto* p = getParameterTree().getParameter ("amount");
        // The parameter takes a normalised value: for the 0 to 10 range, 7.5 becomes 0.75 before
        // it is set.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    // The raw value is in the parameter's own range, so after setAmount (7.5f) this returns 7.5,
    // not 0.75.
    float getAmount() const { return getParameterTree().getRawParameterValue ("amount")->load(); }

    int categoryValue;
    int prepares = 0;
    std::vector<std::pair<int, bool>> notifications;
};
} // namespace

TEST (EffectBase, OnOffChoosesProcessOrBypass)
{
    ProbeBlock block;
    block.prepareNode (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    buffer.setSample (0, 3, 1.0f);

    block.processNode (buffer);
    EXPECT_EQ (buffer.getSample (0, 3), 2.0f);

    block.setOn (false);
    block.processNode (buffer);
    // With the block off the buffer passes unchanged, so the 2 from the first pass stays 2 instead
    // of doubling to 4.
    EXPECT_EQ (buffer.getSample (0, 3), 2.0f);
}

TEST (EffectBase, PortTablesFollowThePortLists)
{
    using P = gsc::EffectBase::PortType;
    ProbeBlock none ({ P::Audio }, {});
    ProbeBlock three ({ P::Audio }, { P::Audio, P::Modulation, P::Level });
    // A block with no outputs still has one entry in its port table, while three outputs give
    // exactly three.
    EXPECT_EQ (none.getPortBuffers().size(), 1);
    EXPECT_EQ (three.getPortBuffers().size(), 3);

    EXPECT_EQ (three.getPortName (2, false), "Level Output");
    EXPECT_EQ (three.getPortName (0, true), "Audio Input");
    // A port type outside the known ones names nothing, so only the direction suffix with its
    // leading space remains.
    ProbeBlock odd ({ P::Audio }, { (P) 7 });
    EXPECT_EQ (odd.getPortName (0, false), " Output");
}

TEST (EffectBase, ConnectedInputsStaySortedAndRemovalsMatchExactly)
{
    ProbeBlock source;
    ProbeBlock target ({ gsc::EffectBase::Audio, gsc::EffectBase::Audio }, { gsc::EffectBase::Audio });
    target.prepareNode (48000.0, 8);

    // The same connection is added twice, and the base keeps both, so port 1 is listed twice in
    // the sorted inputs.
    const gsc::ConnectionInfo toOne { &source, 0, &target, 1 };
    source.addConnection (toOne);
    source.addConnection (toOne);
    source.addConnection ({ &source, 0, &target, 0 });
    EXPECT_EQ (target.getConnectedInputs(), (juce::Array<int> { 0, 1, 1 }));

    // A nonzero sample in port 1's buffer shows that removing one of its two connections clears
    // that buffer, even though port 1 stays connected.
    target.getInputBuffers().getReference (1).setSample (0, 0, 5.0f);
    source.removeConnection (toOne);
    EXPECT_EQ (target.getConnectedInputs(), (juce::Array<int> { 0, 1 }));
    EXPECT_EQ (target.getInputBuffers().getReference (1).getSample (0, 0), 0.0f);
    // One removal takes out exactly one matching entry: three connections become two.
    EXPECT_EQ (source.getConnections (0).size(), 2);

    const auto before = target.notifications.size();
    // Neither the connection nor port 3 exists on the target, so nothing is removed and no
    // notification is sent.
    source.removeConnection ({ &source, 0, &target, 3 }); // not in the list
    EXPECT_EQ (target.notifications.size(), before);
    EXPECT_EQ (source.getConnections (0).size(), 2);

    // Notifications follow the calls: two adds to port 1, one to port 0, then the single removal.
    EXPECT_EQ (target.notifications,
               (std::vector<std::pair<int, bool>> { { 1, true }, { 1, true }, { 0, true }, { 1, false } }));
}

TEST (EffectBase, DisplayNameCarriesInstanceNumbersFromOne)
{
    ProbeBlock block;
    // Both -1 and 0 leave the bare name; a positive number is appended with no separator, so 3
    // gives "Probe3".
    for (auto [inst, expected] : { std::pair { -1, "Probe" }, { 0, "Probe" }, { 3, "Probe3" } })
    {
        block.setInstanceNumber (inst);
        EXPECT_EQ (block.getDisplayName(), juce::String (expected));
    }
}

TEST (EffectBase, StateRoundTripAndForeignElements)
{
    ProbeBlock written;
    written.setAmount (7.5f);
    written.setForwardingSlotIndex (3);
    written.setPosition (12.5f, -4.0f);
    // One "Parameters" element carries the parameter values, the forwarding slot and the position.
    const auto xml = written.writeState();
    ASSERT_TRUE (xml->hasTagName ("Parameters"));

    ProbeBlock full;
    // The third argument true also reads the position; with false, as below, the node's own
    // position of 1.0 is kept.
    full.readState (xml.get(), {}, true);
    EXPECT_FLOAT_EQ (full.getAmount(), 7.5f);
    EXPECT_EQ (full.getForwardingSlotIndex(), 3);
    EXPECT_EQ (full.getXPosition(), 12.5f);
    EXPECT_EQ (full.getYPosition(), -4.0f);
    // Writing again gives the same element.
    EXPECT_TRUE (full.writeState()->isEquivalentTo (xml.get(), false));

    ProbeBlock noPositions;
    noPositions.setPosition (1.0f, 2.0f);
    noPositions.readState (xml.get(), {}, false);
    EXPECT_EQ (noPositions.getXPosition(), 1.0f);

    juce::XmlElement bare ("Parameters");
    // An element with none of the stored attributes resets the slot to -1 and the position to 0
    // instead of keeping the previous values.
    full.readState (&bare, {}, true);
    EXPECT_EQ (full.getForwardingSlotIndex(), -1);
    EXPECT_EQ (full.getXPosition(), 0.0f);

    juce::XmlElement foreign ("Other");
    foreign.setAttribute ("forwarding_params_slot_index", 9);
    // An element with another tag name and a null pointer are both ignored, so every earlier value
    // survives.
    written.readState (&foreign, {}, true);
    written.readState (nullptr, {}, true);
    EXPECT_FLOAT_EQ (written.getAmount(), 7.5f);
    EXPECT_EQ (written.getForwardingSlotIndex(), 3);
    EXPECT_EQ (written.getXPosition(), 12.5f);
}

TEST (EffectBase, ReadingStateKeepsTheUndoHistory)
{
    juce::UndoManager undo;
    struct Marker : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
    // Performing the marker first gives the manager a step to undo, so losing it during readState
    // would show as canUndo turning false.
    undo.perform (new Marker());
    ProbeBlock source;
    auto xml = source.writeState();

    gsc::InputProcessor node (&undo);
    node.readState (xml.get(), {}, true);
    EXPECT_TRUE (undo.canUndo());
}

// The check needs both the modulation-source category and a connection leaving an output port of
// Modulation type: port 0 here is Audio, port 1 is Modulation.
TEST (EffectBase, ModulationSourceNeedsAConnectedModulationOutput)
{
    using P = gsc::EffectBase::PortType;
    ProbeBlock sink;
    ProbeBlock source ({}, { P::Audio, P::Modulation }, gsc::EffectBase::modulationSource);
    EXPECT_FALSE (source.hasConnectedModulationOutput());
    source.addConnection ({ &source, 0, &sink, 0 });
    EXPECT_FALSE (source.hasConnectedModulationOutput());
    source.addConnection ({ &source, 1, &sink, 0 });
    EXPECT_TRUE (source.hasConnectedModulationOutput());

    ProbeBlock notASource ({}, { P::Modulation }, gsc::EffectBase::utility);
    notASource.addConnection ({ &notASource, 0, &sink, 0 });
    EXPECT_FALSE (notASource.hasConnectedModulationOutput());
}

TEST (EffectBase, PrepareSizesInputBuffersAndReleaseFreesThem)
{
    ProbeBlock block ({ gsc::EffectBase::Audio, gsc::EffectBase::Audio }, { gsc::EffectBase::Audio });
    // prepareNode calls prepare once, stores the rate and block size, and sizes each input buffer
    // to 2 channels of 256 samples.
    block.prepareNode (96000.0, 256);
    EXPECT_EQ (block.prepares, 1);
    EXPECT_EQ (block.getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (block.getPreparedBlockSize(), 256);
    for (auto& b : block.getInputBuffers())
    {
        EXPECT_EQ (b.getNumChannels(), 2);
        EXPECT_EQ (b.getNumSamples(), 256);
    }
    // Releasing frees each input buffer to 0 samples and sets the stored block size to 0.
    block.releaseNode();
    for (auto& b : block.getInputBuffers())
        EXPECT_EQ (b.getNumSamples(), 0);
    EXPECT_EQ (block.getPreparedBlockSize(), 0);
}

TEST (EffectBase, MeteringMeasuresOnlyWhenEnabled)
{
    ProbeBlock block;
    block.prepareNode (48000.0, 480);
    juce::AudioBuffer<float> buffer (1, 480);
    for (int i = 0; i < 480; ++i)
        buffer.setSample (0, i, 0.5f);

    block.processNode (buffer);
    // While metering is off nothing is measured, and the level reads the floor of -100.
    EXPECT_EQ (block.getInputLevel (0), -100.0f);

    block.setMeteringEnabled (true);
    for (int i = 0; i < 200; ++i)
    {
        // The probe doubles the buffer in place, so it is refilled before each pass to keep the
        // input at 0.5.
        for (int s = 0; s < 480; ++s)
            buffer.setSample (0, s, 0.5f);
        block.processNode (buffer);
    }
    // 200 blocks of 480 samples are 2 seconds at 48 kHz of a constant 0.5, enough for the level to
    // settle near 20 log10 0.5, about -6.02 dB.
    EXPECT_NEAR (block.getInputLevel (0), 20.0f * std::log10 (0.5f), 0.1f);
}

TEST (EffectBase, OneConvolutionQueueForAllLiveNodesWhoseThreadStartsOnFirstUse)
{
    // A thread that has finished (joined, or a detached JUCE thread that stopThread waited for)
    // leaves /proc a moment later, longer under a sanitizer: give the count time to settle.
    const auto settledThreadCount = [] (size_t expected)
    {
        // The count is polled up to 500 times at 10 ms, about 5 seconds, and the last count is
        // returned even if it never matched.
        auto count = listThreadNames().size();
        for (int i = 0; i < 500 && count != expected; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            count = listThreadNames().size();
        }
        return count;
    };
    const auto threadsBefore = listThreadNames().size();
    std::weak_ptr<gsc::EffectBase::ConvolutionMessageQueue> watch;
    {
        std::vector<std::unique_ptr<gsc::EffectBase>> nodes (8);
        std::vector<std::thread> threads;
        for (auto& n : nodes)
            threads.emplace_back ([&n] { n = std::make_unique<gsc::OutputProcessor> (nullptr); });
        for (auto& t : threads)
            t.join();

        auto a = gsc::EffectBase::getSharedConvolutionQueue();
        auto b = gsc::EffectBase::getSharedConvolutionQueue();
        EXPECT_EQ (a, b);
        // Each of the eight nodes holds one reference, and a and b add two more.
        EXPECT_EQ (a.use_count(), 8 + 2);
        watch = a;

        // Nothing posts to it: JUCE's loader thread, which wakes 100 times a second, runs only
        // once something asks for the queue.
        EXPECT_FALSE (a->isStarted());
        EXPECT_EQ (settledThreadCount (threadsBefore), threadsBefore);
        // The first get starts the loader thread, so the count rises by exactly one.
        auto& queue = a->get();
        EXPECT_EQ (&b->get(), &queue);
        EXPECT_TRUE (a->isStarted());
        EXPECT_EQ (settledThreadCount (threadsBefore + 1), threadsBefore + 1);
    }
    // Once all nodes and both local pointers are gone, the queue is destroyed and its thread count
    // drops back.
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (settledThreadCount (threadsBefore), threadsBefore) << "the loader thread outlived the last node";
}

TEST (EffectBase, FixedNodesIdentifyThemselves)
{
    gsc::InputProcessor in (nullptr);
    gsc::OutputProcessor out (nullptr);
    EXPECT_EQ (in.getTypeUid(), "33B2FF10-84EF-4858-93A2-84F33E90DE3C");
    EXPECT_EQ (out.getTypeUid(), "647C342B-348E-4BD1-830C-424DE2A9F6E3");
    // The input node's category is checked against the literal value shown, while the port counts
    // are 0 in and 1 out for the input node and the reverse for the output node.
    EXPECT_EQ (in.getCategory(), 6);
    EXPECT_EQ (in.getNumInputPorts(), 0);
    EXPECT_EQ (in.getNumOutputPorts(), 1);
    EXPECT_EQ (out.getNumInputPorts(), 1);
    EXPECT_EQ (out.getNumOutputPorts(), 0);
    EXPECT_EQ (in.getName(), "");

    juce::AudioBuffer<float> buffer (2, 4);
    out.processNode (buffer);
    // The output node records the buffer it processed as its port buffer 0 by address.
    EXPECT_EQ (out.getPortBuffers()[0], &buffer);
}
