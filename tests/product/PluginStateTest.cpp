/*
 * Checks that a GrindstoneProcessor's saved state survives a round trip through the host chunk and
 * through plain XML text, and that unusable input leaves a processor as it was. The fixture edits
 * one processor, `source`, in each kind of setting it keeps: a main parameter, a dirty preset, an
 * effect's switch, the window size, the view mode and the scale. Each test restores that chunk or
 * XML into a fresh processor and compares the createStateXml text of both. Restores run either on
 * the message thread or on a worker while the message loop keeps running, because a restore can
 * queue its graph rebuild on that loop.
 */
#include <gtest/gtest.h>

#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/processor/PluginState.h"
#include "plugin_base/presets/PresetBlob.h"
#include "product/GrindstoneProcessor.h"
#include "support/HostileGraphs.h"
#include "support/MessagePump.h"

#include <atomic>
#include <thread>

namespace
{
// The full state as XML text; two processors count as equal when these strings match.
juce::String stateText (GrindstoneProcessor& p)
{
    return p.getPluginState()->createStateXml()->toString();
}

// The bytes a host would store for the processor, exactly as getStateInformation writes them.
juce::MemoryBlock chunkOf (GrindstoneProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

/** Runs `work` on another thread while this (the message) thread keeps its loop going. */
void onWorkerWhileLoopRuns (const std::function<void()>& work)
{
    // The worker sets this flag only after `work` returns, so the loop below stops only then.
    // Meanwhile the dispatch loop runs in 5 ms slices, which lets anything `work` posts to the
    // message thread and then waits on be served instead of hanging.
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        work();
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    worker.join();
}

class PluginStateTest : public ::testing::Test
{
protected:
    PluginStateTest()
    {
        // Something of everything: a main parameter, another preset edited, editor settings.
        source.getParameterTree().getParameter ("out_level")->setValueNotifyingHost (0.3f);
        auto* m = source.getPresetManager();
        // Preset 4 is loaded before the effect is switched on and the manager is marked dirty, so
        // the saved state holds an edited preset rather than a clean one.
        m->loadPresetAt (4);
        source.getEffectsChain()->getEffects()[0]->getParameterTree().getParameter ("on_off")->setValueNotifyingHost (1.0f);
        m->setDirty (true);
        source.getPluginState()->setUIProperty ("wnd_width", 900);
        source.getPluginState()->setUIProperty ("wnd_height", 700);
        source.setViewMode (1);
        source.setViewScale (1.25f);
    }

    GrindstoneProcessor source;
};
} // namespace

TEST_F (PluginStateTest, HostChunkRestoresEverythingWithNothingToUndo)
{
    // The chunk is more than a bare header and starts with the four-byte tag checked below, so it
    // is not plain XML.
    const auto chunk = chunkOf (source);
    ASSERT_GT (chunk.getSize(), 10u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 4), "KVPB");

    GrindstoneProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Beyond matching XML text, a host restore must keep the preset's dirty mark as saved and
    // record nothing undoable. It must also give back the editor size, view mode, scale and the
    // out_level value within float rounding.
    EXPECT_EQ (stateText (restored), stateText (source));
    auto* m = restored.getPresetManager();
    EXPECT_EQ (m->getCurrentPreset()->name, source.getPresetManager()->getCurrentPreset()->name);
    EXPECT_TRUE (m->isDirty());
    EXPECT_FALSE (restored.getUndoManager().canUndo());
    EXPECT_EQ (restored.getSavedEditorSize(), std::make_pair (900, 700));
    EXPECT_EQ (restored.getViewMode(), 1);
    EXPECT_FLOAT_EQ (restored.getViewScale(), 1.25f);
    EXPECT_NEAR (restored.getParameterTree().getParameter ("out_level")->getValue(), 0.3f, 1.0e-6f);
}

TEST_F (PluginStateTest, PlainAndByteOrderMarkedXmlIsAccepted)
{
    // The same XML is fed in three forms: bare UTF-8, UTF-8 after the UTF-8 byte order mark, and
    // UTF-16 after the little-endian byte order mark. In the last form each character is appended
    // as one 16-bit unit in the machine's byte order.
    const auto text = source.getPluginState()->createStateXml()->toString();

    juce::MemoryBlock plain (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::MemoryBlock bom ("\xEF\xBB\xBF", 3);
    bom.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::MemoryBlock utf16 ("\xFF\xFE", 2);
    for (auto c : text)
    {
        const auto unit = (juce::uint16) c;
        utf16.append (&unit, 2);
    }

    // Each form goes into its own fresh processor, so success with one form cannot carry over to
    // the next.
    for (const auto* data : { &plain, &bom, &utf16 })
    {
        GrindstoneProcessor restored;
        restored.setStateInformation (data->getData(), (int) data->getSize());
        EXPECT_EQ (stateText (restored), stateText (source));
    }
}

TEST_F (PluginStateTest, UnusableChunksChangeNothing)
{
    // One target takes every bad case in turn. After each, its XML must still equal `before`, the
    // state of a processor nobody has restored into.
    const auto good = chunkOf (source);
    GrindstoneProcessor target;
    const auto before = stateText (target);

    // Copies the good chunk and writes `length` into the four bytes at offset 6, the field these
    // cases treat as the declared size. 0xFFFFFFF0 is far beyond any real buffer, and 40 times the
    // chunk's size runs past the end of this stream.
    auto withLength = [&] (juce::uint32 length)
    {
        juce::MemoryBlock b = good;
        juce::ByteOrder::littleEndianInt (static_cast<char*> (b.getData()) + 6);
        std::memcpy (static_cast<char*> (b.getData()) + 6, &length, 4);
        return b;
    };

    // The fixed seed gives the same 4096 random bytes on every run.
    juce::Random random (7);
    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    const juce::String notAState = "<foo><bar/></foo>";
    const juce::String noGraph = R"(<state state_version="1.0.0"><Parameters/></state>)";

    struct Case { const char* what; juce::MemoryBlock data; };
    // The cases reach the parser at each stage: no bytes at all, the tag alone, half a chunk, two
    // false length fields, and zero bytes one past the preset blob's size cap. They also include
    // well-formed XML of another shape, a state without its graph, and a full state whose graph is
    // too costly to render.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "garbage", garbage },
        { "magic only", juce::MemoryBlock ("KVPB", 4) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "absurd length", withLength (0xFFFFFFF0u) },
        { "longer than the stream", withLength ((juce::uint32) good.getSize() * 40) },
        { "oversized", juce::MemoryBlock (kvb::presetBlob::maxTextSize + 1, true) },
        { "other xml", juce::MemoryBlock (notAState.toRawUTF8(), notAState.getNumBytesAsUTF8()) },
        { "no graph", juce::MemoryBlock (noGraph.toRawUTF8(), noGraph.getNumBytesAsUTF8()) },
        // The source's settings around a graph whose render pass would take minutes per block.
        { "graph that fans out", hostileGraphs::withGraph (*kvb::parsePresetBlob (good), hostileGraphs::lattice (40)) },
    };
    for (const auto& c : cases)
    {
        target.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (stateText (target), before) << c.what;
    }
    // A null pointer with a non-zero size must be ignored, just like the cases above.
    target.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateText (target), before);
}

TEST_F (PluginStateTest, UIStateAloneChangesOnlyTheEditorSettings)
{
    GrindstoneProcessor target;
    const auto graphBefore = target.getEffectsChain()->createStateXml (false)->toString();
    // The input is only a ui_state element with out-of-range values and no wnd_height. The missing
    // height reads back as -1, view_mode 7 and view_scale 33 fall back, and the effects chain
    // keeps its XML.
    const juce::String text = R"(<state><ui_state wnd_width="640" view_mode="7" view_scale="33"/></state>)";
    target.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_EQ (target.getSavedEditorSize(), std::make_pair (640, -1));
    EXPECT_EQ (target.getViewMode(), 1);            // kept to the two views
    EXPECT_FLOAT_EQ (target.getViewScale(), 1.0f);  // not an offered scale
    EXPECT_EQ (target.getEffectsChain()->createStateXml (false)->toString(), graphBefore);
}

TEST_F (PluginStateTest, StateWithoutPresetLoadsTheDefaultFirst)
{
    auto xml = source.getPluginState()->createStateXml();
    // Removes the Preset_State children, so the XML still carries the graph but names no preset.
    xml->deleteAllChildElementsWithTagName ("Preset_State");
    const auto text = xml->toString();

    GrindstoneProcessor target;
    // Preset 7 is loaded first to show that the restore resets the current preset to Default
    // instead of keeping what was loaded, and still applies the saved graph.
    target.getPresetManager()->loadPresetAt (7);
    target.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_EQ (target.getPresetManager()->getCurrentPreset()->name, "Default");
    EXPECT_EQ (target.getEffectsChain()->createStateXml (false)->toString(),
               source.getEffectsChain()->createStateXml (false)->toString());
    EXPECT_FALSE (target.getUndoManager().canUndo());
}

TEST_F (PluginStateTest, RestoreFromAWorkerThread)
{
    const auto chunk = chunkOf (source);
    GrindstoneProcessor target;
    // The restore runs off the message thread. Afterwards the state must match the source and the
    // undo history must be empty, just as on the message thread.
    onWorkerWhileLoopRuns ([&] { target.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    EXPECT_EQ (stateText (target), stateText (source));
    EXPECT_FALSE (target.getUndoManager().canUndo());
}

TEST_F (PluginStateTest, RestoreThatTimesOutIsSafe)
{
    const auto chunk = chunkOf (source);
    {
        GrindstoneProcessor target;
        // A zero timeout makes the caller stop waiting for the queued rebuild at once, so the
        // rebuild lands later, while messages are pumped.
        target.getPluginState()->setRestoreTimeout (0);
        onWorkerWhileLoopRuns ([&] { target.setStateInformation (chunk.getData(), (int) chunk.getSize()); });

        // The queued rebuild runs after the caller gave up and signals the event it shares.
        const auto expected = source.getEffectsChain()->createStateXml (false)->toString();
        pumpMessagesUntil ([&] { return target.getEffectsChain()->createStateXml (false)->toString() == expected; });
        EXPECT_EQ (target.getEffectsChain()->createStateXml (false)->toString(), expected);
    }

    // And a processor deleted while its rebuild is still queued drops it.
    GrindstoneProcessor* doomed = new GrindstoneProcessor();
    doomed->getPluginState()->setRestoreTimeout (0);
    onWorkerWhileLoopRuns ([&] { doomed->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    delete doomed;

    // A processor made now may sit where the doomed one was: the dropped rebuild must not land
    // in it, nor anywhere else.
    GrindstoneProcessor successor;
    const auto untouched = successor.getEffectsChain()->createStateXml (false)->toString();
    // The final check only means something if a fresh processor's graph differs from the source's;
    // otherwise a rebuild landing here would go unnoticed.
    ASSERT_NE (untouched, source.getEffectsChain()->createStateXml (false)->toString());
    // Ten 5 ms slices give any queued rebuild the chance to run.
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (successor.getEffectsChain()->createStateXml (false)->toString(), untouched);
}

TEST_F (PluginStateTest, EditorOpensAtTheRestoredSize)
{
    const auto chunk = chunkOf (source);
    GrindstoneProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Other tests leave the shared settings in the compact view; the size belongs to the full one.
    restored.setViewMode (0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (restored.createEditor());
    ASSERT_NE (editor, nullptr);
    // The saved 900 x 700 is kept to the full view's minimum width: the panel's 1024 + 120.
    EXPECT_EQ (editor->getWidth(), 1144);
    // 700 is above the full view's minimum height of 456, so the saved height is kept unchanged.
    EXPECT_EQ (editor->getHeight(), 700);

    // Nothing saved: the full view opens at its minimum size, the 1024 x 256 panel plus 120 x 200.
    GrindstoneProcessor fresh;
    fresh.setViewMode (0);
    std::unique_ptr<juce::AudioProcessorEditor> freshEditor (fresh.createEditor());
    EXPECT_EQ (freshEditor->getWidth(), 1144);
    EXPECT_EQ (freshEditor->getHeight(), 456);
}
