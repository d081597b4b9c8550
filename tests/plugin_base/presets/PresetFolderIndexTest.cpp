#include "plugin_base/io/ReadableText.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "support/ForeignPresetFiles.h"
#include "support/ForeignText.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace
{
kvb::Preset presetAt (const juce::String& name, int level)
{
    juce::XmlElement state ("effect_chain");
    state.setAttribute ("level", level);
    return kvb::Preset (name, "User", &state);
}

void write (const juce::File& file, const juce::String& name, int level)
{
    auto p = presetAt (name, level);
    ASSERT_TRUE (p.saveToFile (file)) << file.getFullPathName();
}

juce::StringArray namesOf (const kvb::PresetFolderIndex::Snapshot& s)
{
    juce::StringArray names;
    for (const auto& p : s.presets)
        names.add (p->name);
    return names;
}

struct PresetFolderIndexTest : ::testing::Test
{
    PresetFolderIndexTest() { index.clear(); }
    ~PresetFolderIndexTest() override { index.clear(); }

    kvb::PresetFolderIndex& index = *kvb::PresetFolderIndex::getInstance();
    TempFolder tmp;
    const juce::String ext = ".kv_preset";
};

struct RecordingClient : kvb::PresetFolderIndex::Client
{
    void presetFolderScanned (const std::shared_ptr<const kvb::PresetFolderIndex::Snapshot>& s) override
    {
        seen.push_back (s);
        events.add ("result");
    }
    void presetFolderSettled (const juce::File& folder, const juce::String&) override
    {
        events.add ("settled " + folder.getFileName());
    }
    std::vector<std::shared_ptr<const kvb::PresetFolderIndex::Snapshot>> seen;
    juce::StringArray events;
};
} // namespace

// A second instance must not read again what the first one read: unchanged files keep their
// records, and a scan that finds nothing new gives the same result.
TEST_F (PresetFolderIndexTest, ReadsOnlyNewOrChangedFiles)
{
    write (tmp / "A.kv_preset", "A", 1);
    write (tmp / "sub/B.kv_preset", "B", 2);
    write (tmp / "sub/deeper/C.kv_preset", "C", 3);
    (tmp / "notes.txt").replaceWithText ("not a preset");

    const auto first = index.scan (tmp.folder, ext);
    ASSERT_EQ (namesOf (*first), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_FALSE (first->truncated);
    EXPECT_EQ (index.find (tmp.folder, ext), first);
    EXPECT_EQ (index.scan (tmp.folder, ext), first) << "nothing changed";

    write (tmp / "sub/B.kv_preset", "B2", 22); // saved again: a new file in its place
    write (tmp / "D.kv_preset", "D", 4);
    const auto second = index.scan (tmp.folder, ext);
    ASSERT_NE (second, first);
    EXPECT_GT (second->generation, first->generation);
    ASSERT_EQ (namesOf (*second), juce::StringArray ({ "A", "D", "B2", "C" }));
    EXPECT_EQ (second->presets[0], first->presets[0]) << "A was not read again";
    EXPECT_EQ (second->presets[3], first->presets[2]) << "C was not read again";

    (tmp / "A.kv_preset").deleteFile();
    EXPECT_EQ (namesOf (*index.scan (tmp.folder, ext)), juce::StringArray ({ "D", "B2", "C" }));
}

// File and folder names from an older system (Latin-1 and other bytes that are not UTF-8) are
// walked like any other: each listed file names its file on disk, a name stored in another
// encoding is listed as well-formed text, and the presets beside them are listed as before.
TEST_F (PresetFolderIndexTest, NamesInAnotherEncodingAreListedAndNameTheirFiles)
{
    const auto at = [this] (const std::string& relative) { return foreignPresetFiles::pathOf (tmp.folder, relative); };
    const auto& rows = foreignText::rows();
    write (tmp / "Plain.kv_preset", "Plain", 0);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // A file of that name, the name stored in it as well, and a folder of that name.
        const auto n = juce::String ((int) i + 1);
        ASSERT_TRUE (foreignPresetFiles::write (at (rows[i].bytes + ".kv_preset"), *presetAt ("Named " + n, 1).toXml(),
                                                rows[i].bytes));
        ASSERT_TRUE (foreignPresetFiles::write (at (rows[i].bytes + "/Inside.kv_preset"), *presetAt ("Inside " + n, 2).toXml(),
                                                ("Inside " + n).toStdString()));
    }

    // A name's UTF-8 spelling beside it is another file, with the same characters.
    size_t twins = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].readable != rows[i].bytes)
        {
            ASSERT_TRUE (foreignPresetFiles::write (at (rows[i].readable + ".kv_preset"), *presetAt ("Twin", 3).toXml(), "Twin"));
            ++twins;
        }

    const auto s = index.scan (tmp.folder, ext);
    EXPECT_EQ (s->presets.size(), 2 * rows.size() + twins + 1);
    EXPECT_EQ (kvb::PresetFolderIndex::listFiles (tmp.folder, ext).size(), (int) s->presets.size());
    std::map<std::string, std::shared_ptr<const kvb::Preset>> byPath;
    for (const auto& p : s->presets)
        byPath[p->file.getFullPathName().toStdString()] = p;

    EXPECT_EQ (byPath.count ((tmp / "Plain.kv_preset").getFullPathName().toStdString()), 1u);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        const auto named = byPath[at (rows[i].bytes + ".kv_preset").string()];
        const auto inside = byPath[at (rows[i].bytes + "/Inside.kv_preset").string()];
        if (rows[i].readable != rows[i].bytes)
            EXPECT_NE (byPath[at (rows[i].readable + ".kv_preset").string()], nullptr) << "its UTF-8 twin is listed too";
        ASSERT_NE (named, nullptr) << "the file is listed under its own bytes";
        ASSERT_NE (inside, nullptr) << "the folder is walked";
        EXPECT_TRUE (named->name.isNotEmpty() && kvb::ReadableText::isWellFormed (named->name)) << named->name;
        EXPECT_EQ (inside->name, "Inside " + juce::String ((int) i + 1));
        for (const auto& listed : { named, inside })
        {
            const auto read = kvb::Preset::fromFile (listed->file);
            ASSERT_NE (read.state, nullptr) << "the listed file is the one on disk";
            EXPECT_TRUE (listed->equals (read));
        }
    }
}

// A linked folder that leads back up is followed once; folders deeper than the bound, and
// devices or pipes named as presets, are never entered or opened.
TEST_F (PresetFolderIndexTest, ListingIsBoundedAndNeverLoopsOrBlocks)
{
    write (tmp / "Top.kv_preset", "Top", 1);
    auto deep = tmp.folder;
    for (int level = 0; level < kvb::PresetFolderIndex::maxDepth; ++level)
        deep = deep.getChildFile ("d" + juce::String (level));
    write (deep.getChildFile ("Deepest.kv_preset"), "Deepest", 2);
    write (deep.getChildFile ("tooDeep/Lost.kv_preset"), "Lost", 3);

    ASSERT_TRUE (tmp.folder.createSymbolicLink (tmp / "loop", true));
    ASSERT_EQ (::mkfifo ((tmp / "Pipe.kv_preset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (tmp / "Zero.kv_preset", true));

    const auto files = kvb::PresetFolderIndex::listFiles (tmp.folder, ext);
    ASSERT_EQ (files.size(), 2) << (files.isEmpty() ? juce::String() : files.getFirst().getFullPathName());
    EXPECT_EQ (files[0].getFileName(), "Top.kv_preset");
    EXPECT_EQ (files[1].getFileName(), "Deepest.kv_preset");

    const auto s = index.scan (tmp.folder, ext);
    EXPECT_EQ (namesOf (*s), juce::StringArray ({ "Top", "Deepest" }));
    EXPECT_FALSE (s->truncated);
}

// A scan on the index's thread reaches every client on the message thread; a client may
// leave meanwhile.
TEST_F (PresetFolderIndexTest, BackgroundScansReachClientsOnTheMessageThread)
{
    write (tmp / "A.kv_preset", "A", 1);
    RecordingClient stays, leaves;
    index.addClient (&stays);
    index.addClient (&leaves);
    index.removeClient (&leaves);

    index.scanInBackground (tmp.folder, ext);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! stays.seen.empty(); }));
    index.removeClient (&stays);

    ASSERT_EQ (stays.seen.size(), 1u);
    EXPECT_EQ (namesOf (*stays.seen[0]), juce::StringArray ({ "A" }));
    EXPECT_EQ (stays.seen[0]->folder, tmp.folder);
    EXPECT_TRUE (leaves.seen.empty());
}

// A client that waits for a folder's listing (a restored state names a preset not listed yet)
// hears that it ended: after its result, and also when nothing was new and no result came.
TEST_F (PresetFolderIndexTest, ClientsHearThatAFoldersScansEnded)
{
    const auto folder = tmp / "Lib";
    write (folder.getChildFile ("A.kv_preset"), "A", 1);
    RecordingClient client;
    index.addClient (&client);
    const auto settledOnce = [&] { return client.events.contains ("settled Lib"); };

    EXPECT_FALSE (index.scanInBackground ({}, ext)) << "nothing to hear of";
    ASSERT_TRUE (index.scanInBackground (folder, ext));
    EXPECT_TRUE (index.isScanning (folder, ext));
    ASSERT_TRUE (pumpMessagesUntil (settledOnce));
    EXPECT_FALSE (index.isScanning (folder, ext));
    EXPECT_EQ (client.events.joinIntoString (", "), "result, settled Lib");

    for (const auto* how : { "in the background", "on demand" })
    {
        SCOPED_TRACE (how);
        client.events.clear();
        if (juce::String (how) == "on demand")
            index.scan (folder, ext);
        else
            ASSERT_TRUE (index.scanInBackground (folder, ext));
        ASSERT_TRUE (pumpMessagesUntil (settledOnce));
        pumpMessagesUntil ([] { return false; }, 20);
        EXPECT_EQ (client.events.joinIntoString (", "), "settled Lib") << "nothing new: no result, but the end";
    }
    index.removeClient (&client);
}

// The index keeps what lists and search need, not the graphs: those stay in the files.
TEST_F (PresetFolderIndexTest, ResultsHoldNoGraphs)
{
    write (tmp / "A.kv_preset", "A", 1);
    const auto s = index.scan (tmp.folder, ext);
    ASSERT_EQ (s->presets.size(), 1u);
    const auto& listed = *s->presets[0];
    EXPECT_TRUE (listed.isListed());
    EXPECT_TRUE (listed.isValid());
    EXPECT_EQ (listed.state, nullptr);
    EXPECT_EQ (listed.getStateTag(), "effect_chain");
    EXPECT_EQ (listed.file, tmp / "A.kv_preset");
    EXPECT_TRUE (listed.equals (kvb::Preset::fromFile (tmp / "A.kv_preset")));
}

// A save or a delete of this process is listed at once, without a listing of the folder (which
// slow storage may hold up), and is told to the clients like a scan's result; the next scan
// agrees with it, and a result that lists nothing new is not told again.
TEST_F (PresetFolderIndexTest, NotesListSavesAndDeletesAtOnce)
{
    write (tmp / "A.kv_preset", "A", 1);
    ASSERT_EQ (namesOf (*index.scan (tmp.folder, ext)), juce::StringArray ({ "A" }));
    RecordingClient client;
    index.addClient (&client);

    write (tmp / "sub/B.kv_preset", "B", 2);
    const auto saved = index.noteSaved (tmp.folder, ext, tmp / "sub/B.kv_preset", presetAt ("B", 2));
    EXPECT_EQ (namesOf (*saved), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (saved->presets[1]->file, tmp / "sub/B.kv_preset");
    EXPECT_EQ (saved->presets[1]->state, nullptr);
    EXPECT_EQ (index.find (tmp.folder, ext), saved);

    // Saved again under the same file: still one entry.
    const auto again = index.noteSaved (tmp.folder, ext, tmp / "sub/B.kv_preset", presetAt ("B", 3));
    EXPECT_EQ (namesOf (*again), juce::StringArray ({ "A", "B" }));

    ASSERT_TRUE ((tmp / "A.kv_preset").deleteFile());
    const auto removed = index.noteRemoved (tmp.folder, ext, tmp / "A.kv_preset");
    EXPECT_EQ (namesOf (*removed), juce::StringArray ({ "B" }));

    EXPECT_EQ (namesOf (*index.scan (tmp.folder, ext)), juce::StringArray ({ "B" }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return client.seen.size() >= 3; }));
    index.removeClient (&client);
    ASSERT_GE (client.seen.size(), 3u);
    EXPECT_EQ (namesOf (*client.seen.back()), juce::StringArray ({ "B" }));
}

// Closing (the last instance's delete, the module's shutdown) stops the scanning for good and
// tells no client anything more, while what was found stays to be looked up.
TEST_F (PresetFolderIndexTest, ClosedIndexScansAndTellsNothing)
{
    for (int i = 0; i < 200; ++i)
        write (tmp / ("P" + juce::String (i) + ".kv_preset"), "P" + juce::String (i), i);

    kvb::PresetFolderIndex own;
    RecordingClient client;
    own.addClient (&client);
    ASSERT_EQ (own.scan (tmp.folder, ext)->presets.size(), 200u);
    const auto found = own.find (tmp.folder, ext);

    write (tmp / "New.kv_preset", "New", 1);
    own.scanInBackground (tmp.folder, ext);
    own.close();
    EXPECT_FALSE (own.leftScanRunning());

    own.scanInBackground (tmp.folder, ext);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (own.scan (tmp.folder, ext), found);
    EXPECT_EQ (own.find (tmp.folder, ext), found);
    // Only what the first scan announced may have been delivered before the close.
    for (const auto& s : client.seen)
        EXPECT_EQ (s, found);
    own.removeClient (&client);
}

// A scan on demand right after an instance queued its own (what a host's first instance does)
// never reads the folder beside the index's thread: two threads parsing presets at once contend
// for JUCE's string pool and each takes several times as long. It takes the queued scan's place
// or waits out the one under way and reads only what changed since: every file is read once.
TEST_F (PresetFolderIndexTest, ScanOnDemandNeverReadsBesideTheIndexThread)
{
    for (int i = 0; i < 40; ++i)
        write (tmp / ("Set " + juce::String (i % 4) + "/P" + juce::String (i) + ".kv_preset"), "P" + juce::String (i), i);

    int slowRounds = 0;
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! index.isBusy(); }));
        index.clear();
        RecordingClient client;
        index.addClient (&client);

        index.scanInBackground (tmp.folder, ext);
        std::this_thread::sleep_for (std::chrono::milliseconds (round)); // the thread may or may not have begun
        const auto mine = index.scan (tmp.folder, ext);
        if (index.readsSlowly (tmp.folder, ext))
        {
            // A loaded machine made 40 files slow: the scan on demand may have left them to the
            // index's thread.
            ++slowRounds;
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! index.isBusy(); }));
            index.removeClient (&client);
            continue;
        }
        ASSERT_EQ (mine->presets.size(), 40u);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! index.isBusy(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        index.removeClient (&client);

        // One record per file across everything told and returned.
        std::map<juce::File, std::set<const kvb::Preset*>> records;
        client.seen.push_back (mine);
        for (const auto& s : client.seen)
            for (const auto& p : s->presets)
                records[p->file].insert (p.get());
        for (const auto& [file, read] : records)
            EXPECT_EQ (read.size(), 1u) << file.getFullPathName() << " was read more than once";
    }
    if (slowRounds == 6)
        GTEST_SKIP() << "every scan of 40 presets took 250 ms or more here";
}
