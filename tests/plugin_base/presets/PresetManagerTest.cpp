/*
 * Checks PresetManager through the fixture's TestManager, whose sound is a value tree edited
 * through the processor's undo manager. The tests cover map keys by vendor range and position
 * lookups, uid lookups with fallback to the default, and the dirty mark. They also check that
 * loads become undo steps, wrapping relative selection, the A/B slots with their marks, and the
 * preset-state XML round trip. The rest exercises rescans of the user folder, vendor renames,
 * naming on save-as, confined deletes and the program adapter. Loads change the level through
 * applyStateXml, so the level shows which preset's state is live.
 */
#include <gtest/gtest.h>
#include "plugin_base/presets/PresetManagerFixture.h"
#include "plugin_base/presets/ProgramAdapter.h"
#include "support/ForeignText.h"
#include "support/TempFolder.h"

#include <unistd.h>

using kvb::Preset;
using kvb::PresetManager;

namespace
{
// Counts each listener callback, so a test can check how many times the manager notified it.
struct CountingListener : PresetManager::Listener
{
    int listChanged = 0, stateChanged = 0, loaded = 0;
    void presetListChanged() override { ++listChanged; }
    void presetStateChanged() override { ++stateChanged; }
    void presetLoaded() override { ++loaded; }
};

// The manager is built on the processor's parameter tree, so gain changes reach it and its loads
// are recorded in processor.undo.
struct PresetManagerTest : ::testing::Test
{
    TestProcessor processor;
    TestManager manager { processor.tree };

    // Preset i is named "F" followed by i and has level 10 + i, so loading position i sets the
    // level to 10 + i.
    void addFactory (int count)
    {
        for (int i = 0; i < count; ++i)
            manager.addPreset (makePreset ("F" + juce::String (i), "Korvane", 10 + i));
    }
    void setGain (float v) { processor.tree.getParameter ("gain")->setValueNotifyingHost (v); }
};
} // namespace

TEST_F (PresetManagerTest, NewManagerIsEmpty)
{
    EXPECT_EQ (manager.getNumPresets(), 0);
    EXPECT_EQ (manager.getCurrentPreset(), nullptr);
    EXPECT_EQ (manager.getDefaultPreset(), nullptr);
    EXPECT_EQ (manager.getUserVendorName(), "User");
    EXPECT_FALSE (manager.isDirty());
    EXPECT_EQ (manager.getCurrentPresetPosition(), 0);
    EXPECT_EQ (manager.getPresetFileExtension(), ".kv_preset");
}

TEST_F (PresetManagerTest, KeysFollowVendorRanges)
{
    // The three presets from addFactory take keys 0 to 2, X's preset follows them at key 3, and
    // User presets start at 1000000, whatever order they are added in.
    addFactory (3);
    manager.addPreset (makePreset ("U1", "User", 1));
    manager.addPreset (makePreset ("U2", "User", 2));
    manager.addPreset (makePreset ("X1", "X", 3));

    std::vector<int> keys;
    for (auto& [k, p] : manager.getPresets())
        keys.push_back (k);
    EXPECT_EQ (keys, (std::vector<int> { 0, 1, 2, 3, 1000000, 1000001 }));
    // Positions index the presets in key order: position 3 is key 3, and with six presets only
    // positions 0 to 5 exist.
    EXPECT_EQ (manager.getPresetAt (3)->name, "X1");
    EXPECT_EQ (manager.getPresetAt (6), nullptr);
    EXPECT_EQ (manager.getPresetAt (-1), nullptr);
}

TEST_F (PresetManagerTest, LookupsByUid)
{
    addFactory (2);
    auto dup = makePreset ("Dup", "X", 1);
    // Dup gets F1's uid, and its key is 2, so position 2 holds Dup.
    dup.uid = manager.getPresetAt (1)->uid;
    manager.addPreset (std::move (dup));

    EXPECT_EQ (manager.getPresetPosition (*manager.getPresetAt (2)), 1); // first of equal uids
    EXPECT_EQ (manager.findPresetByUid ("{nobody}"), nullptr);
    manager.setDefaultPreset (*manager.getPresetAt (0));
    // An unknown uid gives null until a default is set, and then gives the default.
    EXPECT_EQ (manager.findPresetByUid ("{nobody}"), manager.getPresetAt (0));
    EXPECT_EQ (manager.getNumPresets(), 3); // an equal entry existed: nothing added
}

TEST_F (PresetManagerTest, DirtyFlagIsSetOncePerLoad)
{
    CountingListener l;
    manager.addListener (&l);
    // Two gain changes give a single notification, because only the change from clean to dirty is
    // reported; the explicit setDirty (true) below notifies again.
    setGain (0.1f);
    setGain (0.2f);
    EXPECT_TRUE (manager.isDirty());
    EXPECT_EQ (l.stateChanged, 1);
    manager.setDirty (true);
    EXPECT_EQ (l.stateChanged, 2);
    manager.removeListener (&l);
}

TEST_F (PresetManagerTest, LoadsAreUndoStepsAfterTheFirst)
{
    addFactory (3);
    CountingListener l;
    manager.addListener (&l);

    // The first load, with no current preset, is not recorded as an undo step.
    ASSERT_TRUE (manager.loadPreset (*manager.getPresetAt (0)));
    EXPECT_EQ (manager.level(), 10);
    EXPECT_FALSE (processor.undo.canUndo());

    setGain (0.9f); // dirty the first preset
    ASSERT_TRUE (manager.isDirty());

    // A load over a dirty preset clears the mark; the undo below brings back both the old preset
    // and its mark, and counts as another load.
    ASSERT_TRUE (manager.loadPreset (*manager.getPresetAt (2)));
    EXPECT_EQ (manager.level(), 12);
    EXPECT_EQ (manager.getCurrentPresetPosition(), 2);
    EXPECT_FALSE (manager.isDirty());
    EXPECT_EQ (l.loaded, 2);

    ASSERT_TRUE (processor.undo.undo());
    EXPECT_EQ (manager.level(), 10);
    EXPECT_EQ (manager.getCurrentPresetPosition(), 0);
    EXPECT_TRUE (manager.isDirty());
    EXPECT_EQ (l.loaded, 3);

    // The redo replays the recorded edits and never reads the preset again.
    const int appliedBefore = manager.applied;
    ASSERT_TRUE (processor.undo.redo());
    EXPECT_EQ (manager.level(), 12);
    EXPECT_EQ (manager.applied, appliedBefore);
    EXPECT_FALSE (manager.isDirty());
    manager.removeListener (&l);
}

// A preset that is not in the map still has its state applied (level 77), but the current preset
// becomes the default, F0.
TEST_F (PresetManagerTest, PresetFromOutsideTheMapMakesTheDefaultCurrent)
{
    addFactory (2);
    manager.setDefaultPreset (*manager.getPresetAt (0));
    manager.loadDefaultPreset();

    const auto outside = makePreset ("Loose", "Someone", 77);
    manager.loadPreset (outside);
    EXPECT_EQ (manager.level(), 77);
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
}

TEST_F (PresetManagerTest, RelativeSelectionWraps)
{
    struct Case { int count; bool next; int expectedPosition; bool expectLoad; };
    // Starting at position 0 with three presets, "previous" wraps to 2 and "next" goes to 1. One
    // preset or none gives no load, and since the first load was not an undo step, canUndo matches
    // expectLoad.
    const Case cases[] = { { 3, false, 2, true }, { 3, true, 1, true }, { 1, true, 0, false }, { 0, true, 0, false } };

    for (const auto& c : cases)
    {
        TestProcessor p;
        TestManager m (p.tree);
        for (int i = 0; i < c.count; ++i)
            m.addPreset (makePreset ("F" + juce::String (i), "Korvane", 10 + i));
        if (c.count > 0)
            m.loadPreset (*m.getPresetAt (0));
        const int appliedBefore = m.applied;

        m.selectRelativePreset (c.next);
        EXPECT_EQ (m.getCurrentPresetPosition(), c.expectedPosition) << c.count << c.next;
        EXPECT_EQ (m.applied > appliedBefore, c.expectLoad) << c.count << c.next;
        EXPECT_EQ (p.undo.canUndo(), c.expectLoad);
    }
}

TEST_F (PresetManagerTest, ABSwitchAndSync)
{
    // Without a current preset both actions are empty.
    EXPECT_FALSE (manager.switchABStates());
    EXPECT_FALSE (manager.syncABStates());
    // false is slot A.
    EXPECT_FALSE (manager.currentABSlot());

    addFactory (1);
    manager.loadPreset (*manager.getPresetAt (0));
    manager.sound.setProperty ("level", 50, nullptr);

    // The first switch stores the live state in A and copies it into B: nothing audible.
    ASSERT_TRUE (manager.switchABStates());
    EXPECT_TRUE (manager.currentABSlot());
    EXPECT_EQ (manager.level(), 50);

    manager.sound.setProperty ("level", 60, nullptr); // edit B
    ASSERT_TRUE (manager.switchABStates());          // back to A
    EXPECT_FALSE (manager.currentABSlot());
    EXPECT_EQ (manager.level(), 50);

    // Undoing the switch back to A returns to B with B's level, 60.
    ASSERT_TRUE (processor.undo.undo());
    EXPECT_TRUE (manager.currentABSlot());
    EXPECT_EQ (manager.level(), 60);
    ASSERT_TRUE (processor.undo.redo());
    EXPECT_FALSE (manager.currentABSlot());
    EXPECT_EQ (manager.level(), 50);

    // Sync copies A into B; switching then changes nothing audible.
    manager.sound.setProperty ("level", 55, nullptr);
    // Sync copies A's live level, 55, into B, so switching to B keeps 55.
    ASSERT_TRUE (manager.syncABStates());
    ASSERT_TRUE (manager.switchABStates());
    EXPECT_TRUE (manager.currentABSlot());
    EXPECT_EQ (manager.level(), 55);

    // Undoing the switch and the sync restores B's earlier content.
    ASSERT_TRUE (processor.undo.undo());
    ASSERT_TRUE (processor.undo.undo());
    // After both undos the manager is on A and B again holds 60, as it did before the sync.
    ASSERT_TRUE (manager.switchABStates());
    EXPECT_EQ (manager.level(), 60);
}

// Each slot keeps its changed mark with its state: A edited or not, B edited or not, and
// the marks after B -> A -> B, an undo and a redo.
TEST_F (PresetManagerTest, ABSlotsBringBackTheirChangedMark)
{
    addFactory (1);
    // Runs the four combinations of edited and unedited slots; each round starts on A and reloads
    // the preset to clear the mark.
    for (const bool editA : { false, true })
        for (const bool editB : { false, true })
        {
            // The previous round ends on B after its redo.
            if (manager.currentABSlot()) // start from A
                ASSERT_TRUE (manager.switchABStates());
            manager.loadPreset (*manager.getPresetAt (0));
            ASSERT_FALSE (manager.isDirty());
            const auto edit = [&] (int level)
            {
                manager.sound.setProperty ("level", level, nullptr);
                manager.setDirty (true);
            };
            if (editA)
                edit (40);
            ASSERT_TRUE (manager.syncABStates()); // B becomes a copy of A, mark included

            ASSERT_TRUE (manager.switchABStates()); // -> B
            EXPECT_EQ (manager.isDirty(), editA) << editA << editB << ": B is a copy of A";
            if (editB)
                edit (70);
            // B is marked if it was copied from an edited A or edited itself.
            const bool markB = editA || editB;

            ASSERT_TRUE (manager.switchABStates()); // -> A
            EXPECT_EQ (manager.isDirty(), editA) << editA << editB;
            ASSERT_TRUE (manager.switchABStates()); // -> B
            EXPECT_EQ (manager.isDirty(), markB) << editA << editB;
            if (editA || editB)
                EXPECT_EQ (manager.level(), editB ? 70 : 40);

            // Undoing the last switch returns to A with A's mark.
            ASSERT_TRUE (processor.undo.undo()); // back on A
            EXPECT_EQ (manager.isDirty(), editA) << editA << editB;
            ASSERT_TRUE (processor.undo.redo());
            EXPECT_EQ (manager.isDirty(), markB) << editA << editB;
        }
}

TEST_F (PresetManagerTest, PresetStateRoundTrip)
{
    addFactory (2);
    manager.setDefaultPreset (*manager.getPresetAt (0));
    // A default alone is not a current preset, so there is no state to write.
    EXPECT_EQ (manager.getPresetStateXml(), nullptr);

    manager.loadPreset (*manager.getPresetAt (1));
    manager.setDirty (true);
    const auto xml = manager.getPresetStateXml();
    ASSERT_NE (xml, nullptr);
    // The dirty mark is written as the attribute "1", and the preset's identity is written in a
    // Preset child.
    EXPECT_EQ (xml->getStringAttribute ("preset_dirty"), "1");
    const auto* p = xml->getChildByName ("Preset");
    ASSERT_NE (p, nullptr);
    for (auto* attr : { "uid", "name", "plugin", "vendor", "category", "version", "preset_file" })
        EXPECT_TRUE (p->hasAttribute (attr)) << attr;

    TestProcessor other;
    TestManager restored (other.tree);
    restored.addPreset (makePreset ("F0", "Korvane", 10));
    restored.addPreset (makePreset ("F1", "Korvane", 11));
    // The second manager finds the preset among its own entries, loads its state (level 11) and
    // takes the dirty mark from the XML.
    restored.restorePresetStateXml (xml.get());
    EXPECT_EQ (restored.getCurrentPreset()->name, "F1");
    EXPECT_TRUE (restored.isDirty());
    EXPECT_EQ (restored.level(), 11);

    // Another tag or none loads the default preset, leaving the flag clear.
    manager.restorePresetStateXml (nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
    EXPECT_FALSE (manager.isDirty());
    juce::XmlElement wrong ("Something");
    manager.loadPreset (*manager.getPresetAt (1));
    manager.restorePresetStateXml (&wrong);
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
}

TEST_F (PresetManagerTest, CurrentPresetSurvivesRescansThatEraseIt)
{
    TempFolder tmp;
    manager.folder = tmp.folder;
    addFactory (1);
    manager.setDefaultPreset (*manager.getPresetAt (0));
    manager.loadDefaultPreset();

    auto user = makePreset ("Mine", "User", 5);
    ASSERT_TRUE (user.saveToFile (tmp / "Mine.kv_preset"));
    // The rescan adds the saved file as a User preset, giving two presets with Mine at position 1.
    manager.rescanPresets (tmp.folder);
    ASSERT_EQ (manager.getNumPresets(), 2);

    manager.loadPreset (*manager.getPresetAt (1));
    EXPECT_EQ (manager.getCurrentPreset()->name, "Mine");

    (tmp / "Mine.kv_preset").deleteFile();
    // Deleting the file and rescanning removes the current preset, so the current preset falls
    // back to the default, F0, at position 0.
    manager.rescanPresets (tmp.folder);
    ASSERT_EQ (manager.getNumPresets(), 1);
    ASSERT_NE (manager.getCurrentPreset(), nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
    EXPECT_EQ (manager.getCurrentPresetPosition(), 0);

    // Undo and redo of the load still resolve by identity.
    ASSERT_TRUE (processor.undo.undo());
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
    EXPECT_EQ (manager.level(), 10);
    ASSERT_TRUE (processor.undo.redo());
    EXPECT_EQ (manager.getCurrentPreset()->name, "F0");
    EXPECT_EQ (manager.level(), 5);
}

TEST_F (PresetManagerTest, BaseRescanReplacesOnlyTheUserRun)
{
    TempFolder tmp;
    manager.folder = tmp.folder;
    addFactory (2);
    ASSERT_TRUE (makePreset ("Mine", "User", 5).saveToFile (tmp / "a/Mine.kv_preset"));
    ASSERT_TRUE (makePreset ("Theirs", "X", 6).saveToFile (tmp / "Theirs.kv_preset"));
    (tmp / "junk.txt").replaceWithText ("not a preset");

    CountingListener l;
    manager.addListener (&l);
    // The first rescan lists two factory presets, Mine from the subfolder and Theirs (vendor X),
    // and skips the text file.
    manager.rescanPresets (tmp.folder);
    EXPECT_EQ (manager.getNumPresets(), 4);
    EXPECT_EQ (l.listChanged, 1);
    manager.rescanPresets (tmp.folder);
    EXPECT_EQ (manager.getNumPresets(), 5); // the other vendor's preset comes again
    manager.removeListener (&l);

    // A missing folder empties the User run: Mine goes, and both copies of Theirs stay, giving 2 +
    // 2 = 4.
    manager.rescanPresets (tmp / "missing");
    EXPECT_EQ (manager.getNumPresets(), 4);
}

TEST_F (PresetManagerTest, VendorRenameResavesUserPresets)
{
    TempFolder tmp;
    manager.folder = tmp.folder;
    ASSERT_TRUE (makePreset ("Mine", "User", 5).saveToFile (tmp / "Mine.kv_preset"));
    manager.rescanPresets (tmp.folder);

    // The rename rewrites the vendor in the user's files on disk, and the preset keeps key
    // 1000000, the User range.
    manager.setUserVendorName ("Alice");
    EXPECT_EQ (manager.getUserVendorName(), "Alice");
    EXPECT_EQ (Preset::fromFile (tmp / "Mine.kv_preset").vendor, "Alice");
    EXPECT_EQ (manager.getPresets().begin()->first, 1000000);

    // An empty name reverts to "User", and the files are rewritten again.
    manager.setUserVendorName ({});
    EXPECT_EQ (manager.getUserVendorName(), "User");
    EXPECT_EQ (Preset::fromFile (tmp / "Mine.kv_preset").vendor, "User");
}

TEST_F (PresetManagerTest, SaveAsNamesThePresetAfterTheFile)
{
    TempFolder tmp;
    manager.folder = tmp.folder;
    addFactory (1);
    manager.loadPreset (*manager.getPresetAt (0));

    // The name is the file name without its last extension: "My.Lead.kv_preset" gives "My.Lead".
    manager.saveCurrentStateAs (tmp / "My.Lead.kv_preset");
    EXPECT_EQ (manager.getLoosePreset()->name, "My.Lead");
    EXPECT_EQ (Preset::fromFile (tmp / "My.Lead.kv_preset").name, "My.Lead");

    // A dot in the folder name plays no part: a file with no extension keeps its whole name.
    manager.saveCurrentStateAs (tmp / "dir.with.dot/plain");
    EXPECT_EQ (manager.getLoosePreset()->name, "plain");
}

// A preset file named in another encoding (copied in from an older system, then saved over):
// the file keeps its name, the preset is named readably.
TEST_F (PresetManagerTest, SaveAsOverAFileNamedInAnotherEncodingNamesThePresetReadably)
{
    TempFolder tmp;
    manager.folder = tmp.folder;
    addFactory (1);
    manager.loadPreset (*manager.getPresetAt (0));

    // Each row's bytes are not UTF-8. The file must still be written under exactly those bytes,
    // while the preset name becomes the row's readable form.
    for (const auto& row : foreignText::rows())
    {
        const auto path = tmp.folder.getFullPathName().toStdString() + "/" + row.bytes + ".kv_preset";
        const juce::File file (juce::String::fromUTF8 (path.c_str()));
        manager.saveCurrentStateAs (file);
        EXPECT_EQ (manager.getLoosePreset()->name.toStdString(), row.readable) << row.name;
        EXPECT_EQ (Preset::fromFile (file).name.toStdString(), row.readable) << row.name;
        // access checks the raw byte path, not the path as JUCE spells it.
        EXPECT_EQ (::access (path.c_str(), R_OK), 0) << row.name << ": written under the name it was given";
    }
}

TEST_F (PresetManagerTest, DeletesStayInsideTheUserFolder)
{
    TempFolder tmp;
    const auto userFolder = tmp / "user";
    manager.folder = userFolder;
    userFolder.createDirectory();

    const auto inside = userFolder.getChildFile ("a/ok.kv_preset");
    inside.create();
    const auto outside = tmp / "outside.kv_preset";
    outside.create();
    const auto wrongExtension = userFolder.getChildFile ("notes.txt");
    wrongExtension.create();
    const auto subFolder = userFolder.getChildFile ("folder.kv_preset");
    subFolder.createDirectory();
    const auto link = userFolder.getChildFile ("link.kv_preset");
    outside.createSymbolicLink (link, true);
    const auto linkedDir = userFolder.getChildFile ("linked");
    tmp.folder.createSymbolicLink (linkedDir, true);

    struct Case { const char* what; juce::File file; bool deleted; };
    // Only a regular preset-extension file that is still inside the user folder after ".." and
    // links are resolved is deleted; a folder, a link to outside, a path through a linked folder
    // or an empty File is refused.
    const Case cases[] = {
        { "outside via ..", juce::File (userFolder.getFullPathName() + "/../outside.kv_preset"), false },
        { "outside directly", outside, false },
        { "wrong extension", wrongExtension, false },
        { "a folder", subFolder, false },
        { "a link to outside", link, false },
        { "through a linked folder", linkedDir.getChildFile ("outside.kv_preset"), false },
        { "no file", juce::File(), false },
        { "inside", inside, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (manager.deletePresetFile (c.file), c.deleted) << c.what;

    // The refused files and folders must still exist afterwards.
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (wrongExtension.existsAsFile());
    EXPECT_TRUE (subFolder.isDirectory());
    EXPECT_FALSE (inside.exists());
}

TEST_F (PresetManagerTest, ProgramAdapterMapsPositions)
{
    // The adapter holds a reference to the pointer, so it sees the manager assigned later; with a
    // null manager it reports one program with an empty name and ignores selection.
    std::unique_ptr<PresetManager> member;
    kvb::ProgramAdapter::PresetsProgramAdapter adapter (member);
    EXPECT_EQ (adapter.getNumPrograms(), 1);
    EXPECT_EQ (adapter.getCurrentProgram(), 0);
    EXPECT_EQ (adapter.getProgramName (0), "");
    adapter.setCurrentProgram (3); // ignored

    TestProcessor p;
    auto m = std::make_unique<TestManager> (p.tree);
    auto* tm = m.get();
    for (int i = 0; i < 3; ++i)
        tm->addPreset (makePreset ("F" + juce::String (i), "Korvane", 10 + i));
    tm->addPreset (makePreset ("U", "User", 1));
    member = std::move (m);
    // This first load is not an undo step, so the checks below start with an empty undo history.
    member->loadPreset (*member->getPresetAt (0));

    // Program numbers are positions: four presets give programs 0 to 3, and out-of-range numbers
    // give empty names.
    EXPECT_EQ (adapter.getNumPrograms(), 4);
    EXPECT_EQ (adapter.getProgramName (3), "U");
    EXPECT_EQ (adapter.getProgramName (4), "");
    EXPECT_EQ (adapter.getProgramName (-1), "");

    // Selecting the program that is already current makes no undo step; selecting program 2 loads
    // F2 (level 12) as one.
    adapter.setCurrentProgram (0);
    EXPECT_FALSE (p.undo.canUndo());
    adapter.setCurrentProgram (2);
    EXPECT_EQ (adapter.getCurrentProgram(), 2);
    EXPECT_EQ (tm->level(), 12);
    EXPECT_TRUE (p.undo.canUndo());
    // The manager must go before p, whose tree it was built on; member outlives p in the reverse
    // order of destruction.
    member.reset();
}
