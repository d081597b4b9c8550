#include "pedalboard/graph/ChainFixture.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"
#include "pedalboard/presets/PresetManager.h"
#include "pedalboard/presets/PresetSearchIndex.h"
#include "plugin_base/io/ReadableText.h"
#include "plugin_base/presets/PresetBlob.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "support/ForeignPresetFiles.h"
#include "support/ForeignText.h"
#include "support/HostileGraphs.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace
{
const juce::String gainUid = "2014CA72-561A-4B6C-8063-1AE49A46906F";

/** A graph state: input, a chain of clean gains at the given dB values, output. */
std::unique_ptr<juce::XmlElement> gainChainState (std::initializer_list<float> gains)
{
    auto root = std::make_unique<juce::XmlElement> ("effect_chain");
    int index = 0;
    const int count = (int) gains.size();
    for (auto g : gains)
    {
        auto* e = root->createNewChildElement ("effect");
        e->setAttribute ("uid", gainUid);
        e->setAttribute ("inst", index);
        auto* params = e->createNewChildElement ("Parameters");
        auto* p = params->createNewChildElement ("PARAM");
        p->setAttribute ("id", "gain");
        p->setAttribute ("value", g);
        auto* port = e->createNewChildElement ("port_0");
        port->setAttribute ("connection_0", index + 1 < count ? index + 1 : -1);
        port->setAttribute ("connection_end_0", 0);
        ++index;
    }
    auto* in = root->createNewChildElement ("effect");
    in->setAttribute ("uid", gsc::InputProcessor::typeUid);
    in->setAttribute ("inst", -1);
    auto* inPort = in->createNewChildElement ("port_0");
    inPort->setAttribute ("connection_0", count > 0 ? 0 : -1);
    inPort->setAttribute ("connection_end_0", 0);
    root->createNewChildElement ("effect")->setAttribute ("uid", gsc::OutputProcessor::typeUid);
    return root;
}

class ProductPresetTest : public ::testing::Test
{
protected:
    ProductPresetTest()
    {
        chain.prepareToPlay (48000.0, 64);
        manager = std::make_unique<gsc::PresetManager> (chain, owner.tree, root());
        chain.setPresetLink ({ [this] { return manager->isDirty(); }, [this] (bool d) { manager->setDirty (d); } });
        factoryCount = manager->getNumPresets();
    }
    ~ProductPresetTest() override { manager.reset(); }

    /** A new manager, as a new instance of a process whose preset index has read nothing. */
    void renewManager()
    {
        chain.setPresetLink ({});
        manager.reset();
        kvb::PresetFolderIndex::getInstance()->clear();
        manager = std::make_unique<gsc::PresetManager> (chain, owner.tree, root());
        chain.setPresetLink ({ [this] { return manager->isDirty(); }, [this] (bool d) { manager->setDirty (d); } });
    }

    juce::File root() const { return tmp.folder.getChildFile ("Korvane/Plugin_Presets/Korvane-Grindstone"); }
    juce::File userFolder() const { return manager->getUserPresetFolder(); }

    /** The graph as a preset would store it. */
    juce::String graph() const { return chain.createStateXml (true)->toString(); }

    /** The graph the state describes, as the chain writes it back. */
    juce::String graphOf (const juce::XmlElement& state)
    {
        ChainOwner o;
        gsc::EffectsChain c { o.tree, [] (int) {} };
        c.restoreStateXml (&o.undo, state, { 1, 0, 0 }, false);
        return c.createStateXml (true)->toString();
    }

    kvb::Preset makePreset (const juce::String& name, std::initializer_list<float> gains,
                            const juce::String& vendor = "User", const juce::String& category = {})
    {
        auto state = gainChainState (gains);
        kvb::writeStateVersion (*state);
        return kvb::Preset (name, vendor, state.get(), category);
    }

    /** Adds a preset to the list and loads it from there. */
    void loadNew (const juce::String& name, std::initializer_list<float> gains)
    {
        manager->loadPreset (manager->addPreset (makePreset (name, gains, "Test")));
    }

    void writeUserFile (const juce::String& relative, const kvb::Preset& p)
    {
        kvb::Preset copy (p);
        ASSERT_TRUE (copy.saveToFile (userFolder().getChildFile (relative)));
    }

    juce::StringArray userNames() const
    {
        juce::StringArray names;
        for (auto& [key, p] : manager->getPresets())
            if (key >= kvb::PresetManager::userBaseKey)
                names.add (p.name);
        return names;
    }

    TempFolder tmp;
    ChainOwner owner;
    gsc::EffectsChain chain { owner.tree, [] (int) {} };
    std::unique_ptr<gsc::PresetManager> manager;
    int factoryCount = 0;
};
} // namespace

TEST_F (ProductPresetTest, UserFolderIsCreatedBelowTheRoot)
{
    EXPECT_TRUE (root().isDirectory());
    EXPECT_EQ (userFolder(), root());
    EXPECT_EQ (manager->getPresetFileExtension(), ".grindstone_preset");
    EXPECT_EQ (manager->getPresetFilePath ("User", "Leads", "Crunch"),
               root().getChildFile ("User/Leads/Crunch.grindstone_preset"));
    EXPECT_EQ (manager->getPresetFilePath ("User", "", "Crunch"), root().getChildFile ("User/Crunch.grindstone_preset"));
}

TEST_F (ProductPresetTest, HostileNamesNeverLeaveTheUserFolder)
{
    struct Case { const char* vendor; const char* category; const char* name; bool allowed; };
    const Case cases[] = {
        { "User", "", "../../x", true },   // separators removed: a plain name remains
        { "User", "..", "x", false },
        { "..", "", "x", false },
        { ".", "", "x", false },
        { "User", "", ".", false },
        { "User", "", "", false },
        { "", "", "x", false },
        { "User", "", "/etc/passwd", true },
        { "User", "a\\b", "c", true },
        { "User", "", "???", false },
        { "User", "", "...", false },
        { "User", "", ".hidden", true },
        { "../../../tmp", "", "evil", true },
        { "User", "", "  ", false },
        { "User", "C:", "x", true },
    };
    for (const auto& c : cases)
    {
        const auto f = manager->getPresetFilePath (c.vendor, c.category, c.name);
        EXPECT_EQ (f != juce::File(), c.allowed) << c.vendor << "|" << c.category << "|" << c.name;
        if (f != juce::File())
        {
            EXPECT_TRUE (f.isAChildOf (userFolder())) << f.getFullPathName();
            EXPECT_EQ (f.getRelativePathFrom (userFolder()).removeCharacters ("/").length(),
                       f.getRelativePathFrom (userFolder()).length() - (juce::String (c.category).isEmpty() ? 1 : 2));
        }
    }

    // A save under a hostile name lands inside the folder, under a plain name.
    loadNew ("Start", { 1 });
    ASSERT_TRUE (manager->saveNewPreset ("../../../escaped", "Leads/../.."));
    EXPECT_FALSE (tmp.folder.getChildFile ("escaped.grindstone_preset").exists());
    EXPECT_TRUE (userFolder().getChildFile ("User/Leads/escaped.grindstone_preset").existsAsFile());
    EXPECT_EQ (manager->getCurrentPreset()->name, "../../../escaped");
}

TEST_F (ProductPresetTest, PresetOrder)
{
    auto p = [] (const char* vendor, const char* category, const char* name)
    {
        kvb::Preset r;
        r.vendor = vendor;
        r.category = category;
        r.name = name;
        return r;
    };
    struct Case { kvb::Preset a, b; bool aFirst; };
    const Case cases[] = {
        { p ("A", "Z", "z"), p ("B", "A", "a"), true },
        { p ("V", "Factory", "x"), p ("V", "", "y"), false },
        { p ("V", "Leads", "Alpha"), p ("V", "Leads", "Beta"), true },
        { p ("V", "", "Alpha"), p ("V", "", "Beta"), false }, // without category: descending
        { p ("V", "", "b"), p ("V", "", "B"), true },         // by character code
    };
    for (const auto& c : cases)
        EXPECT_EQ (gsc::PresetManager::comesBefore (c.a, c.b), c.aFirst) << c.a.name << " " << c.b.name;
}

TEST_F (ProductPresetTest, RescanReadsPresetFilesAtAnyDepthInOrder)
{
    writeUserFile ("User/Alpha.grindstone_preset", makePreset ("Alpha", { 1 }));
    writeUserFile ("User/Beta.grindstone_preset", makePreset ("Beta", { 2 }));
    writeUserFile ("User/Leads/Alpha.grindstone_preset", makePreset ("Alpha", { 3 }, "User", "Leads"));
    writeUserFile ("User/Leads/Beta.grindstone_preset", makePreset ("Beta", { 4 }, "User", "Leads"));
    writeUserFile ("deep/er/still/Deep.grindstone_preset", makePreset ("Deep", { 5 }, "User", "Z"));
    writeUserFile ("User/Ignored.kv_preset", makePreset ("Ignored", { 6 }));
    userFolder().getChildFile ("User/broken.grindstone_preset").replaceWithText ("<Preset name=");

    // Another product's file with the right extension is skipped.
    auto foreign = makePreset ("Foreign", { 1 }).toXml();
    foreign->setAttribute ("plugin", "Another-Product");
    juce::MemoryBlock blob;
    kvb::writePresetBlob (*foreign, blob);
    userFolder().getChildFile ("User/Foreign.grindstone_preset").replaceWithData (blob.getData(), blob.getSize());

    manager->rescanPresets (userFolder());
    EXPECT_EQ (userNames(), juce::StringArray ({ "Beta", "Alpha", "Alpha", "Beta", "Deep" }));
    EXPECT_EQ (manager->getPresets().count (kvb::PresetManager::userBaseKey), 1u);
    EXPECT_EQ (manager->getNumPresets(), factoryCount + 5);

    // A rescan rebuilds the user run, and a preset of another vendor joins the factory run.
    writeUserFile ("Else/Other.grindstone_preset", makePreset ("Other", { 1 }, "Someone"));
    manager->rescanPresets (userFolder());
    EXPECT_EQ (manager->getNumPresets(), factoryCount + 6);
    EXPECT_EQ (manager->getPresets().count (factoryCount), 1u);
    EXPECT_EQ (manager->getPresets().at (factoryCount).name, "Other");
}

TEST_F (ProductPresetTest, LoadUndoRedoRebuildsTheGraph)
{
    const auto& a = manager->addPreset (makePreset ("A", { 1, 2 }, "Test"));
    const auto& b = manager->addPreset (makePreset ("B", { -3 }, "Test"));
    manager->loadPreset (a);
    const auto graphA = graph();
    EXPECT_EQ (graphA, graphOf (*a.state));

    manager->loadPreset (b);
    const auto graphB = graph();
    EXPECT_EQ (graphB, graphOf (*b.state));
    ASSERT_TRUE (owner.undo.canUndo());

    ASSERT_TRUE (owner.undo.undo());
    EXPECT_EQ (graph(), graphA);
    ASSERT_TRUE (owner.undo.redo());
    EXPECT_EQ (graph(), graphB);
    ASSERT_TRUE (owner.undo.undo());
    EXPECT_EQ (graph(), graphA);
    EXPECT_FALSE (manager->isDirty());
}

namespace
{
struct LoadFailures : kvb::PresetManager::Listener
{
    void presetLoadFailed() override { ++count; }
    int count = 0;
};

/** The position of the first preset of that name. */
int positionOf (const kvb::PresetManager& m, const juce::String& name)
{
    for (int i = 0; i < m.getNumPresets(); ++i)
        if (m.getPresetAt (i)->name == name)
            return i;
    return -1;
}
} // namespace

// The list holds user presets without their graphs; a load reads the file. A file changed or
// gone since the folder was read fails that load, which says so, changes nothing, and has the
// folder read again; what was loaded stays in the host's state and in the undo history.
TEST_F (ProductPresetTest, ListedPresetsLoadFromTheirFiles)
{
    LoadFailures failures;
    manager->addListener (&failures);
    const auto oneFile = userFolder().getChildFile ("User/One.grindstone_preset");
    const auto twoFile = userFolder().getChildFile ("User/Two.grindstone_preset");
    const auto one = makePreset ("One", { 3 });
    writeUserFile ("User/One.grindstone_preset", one);
    manager->rescanPresets (userFolder());

    const auto* listed = manager->getPresetAt (positionOf (*manager, "One"));
    ASSERT_NE (listed, nullptr);
    EXPECT_EQ (listed->state, nullptr) << "the list keeps no graph";
    manager->loadPresetAt (positionOf (*manager, "One"));
    EXPECT_EQ (graph(), graphOf (*one.state));
    EXPECT_EQ (manager->getCurrentPreset()->name, "One");

    // Saved again with another graph (same preset): a load takes what the file holds now.
    auto resaved = makePreset ("One", { 9 });
    resaved.uid = one.uid;
    writeUserFile ("User/One.grindstone_preset", resaved);
    manager->loadPresetAt (0);
    manager->loadPresetAt (positionOf (*manager, "One"));
    EXPECT_EQ (graph(), graphOf (*resaved.state));

    const auto two = makePreset ("Two", { 6 });
    const auto damaged = [] (const juce::File& f) { f.replaceWithText ("<Preset name="); };
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> change;
    } cases[] = {
        { "removed", [] (const juce::File& f) { f.deleteFile(); } },
        { "damaged", damaged },
        { "another preset in its place", [this] (const juce::File&) { writeUserFile ("User/Two.grindstone_preset", makePreset ("Three", { 1 })); } },
        { "not a graph", [] (const juce::File& f)
          {
              juce::XmlElement other ("something_else");
              kvb::Preset p ("Two", "User", &other);
              p.saveToFile (f);
          } },
    };
    for (const auto& c : cases)
    {
        writeUserFile ("User/Two.grindstone_preset", two);
        manager->rescanPresets (userFolder());
        ASSERT_GE (positionOf (*manager, "Two"), 0) << c.what;
        c.change (twoFile);

        const auto before = graph();
        const auto failed = failures.count;
        manager->loadPresetAt (positionOf (*manager, "Two"));
        EXPECT_EQ (graph(), before) << c.what;
        EXPECT_EQ (manager->getCurrentPreset()->name, "One") << c.what;
        EXPECT_EQ (failures.count, failed + 1) << c.what;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return positionOf (*manager, "Two") < 0; })) << c.what << ": the list catches up";
    }

    // The loaded content outlives its file: the host's state keeps it, undo and redo replay it.
    ASSERT_TRUE (oneFile.deleteFile());
    const auto stored = manager->getPresetStateXml();
    ASSERT_NE (stored, nullptr);
    const auto* storedPreset = stored->getChildByName ("Preset");
    ASSERT_NE (storedPreset, nullptr);
    EXPECT_EQ (storedPreset->getStringAttribute ("name"), "One");
    ASSERT_NE (storedPreset->getFirstChildElement(), nullptr);
    EXPECT_EQ (graphOf (*storedPreset->getFirstChildElement()), graphOf (*resaved.state));
    const auto copied = manager->getCurrentPresetXml();
    ASSERT_NE (copied, nullptr);
    EXPECT_TRUE (copied->isEquivalentTo (storedPreset, false));

    ASSERT_TRUE (owner.undo.undo());
    ASSERT_TRUE (owner.undo.redo());
    EXPECT_EQ (graph(), graphOf (*resaved.state));
    manager->removeListener (&failures);
}

TEST_F (ProductPresetTest, ABSwitchAndSyncWithTheRealChain)
{
    loadNew ("A", { 1 });
    const auto graphA = graph();

    // B starts as a copy of A; edit B by loading another graph through the list.
    ASSERT_TRUE (manager->switchABStates());
    EXPECT_EQ (graph(), graphA);
    chain.restoreStateXml (&owner.undo, *gainChainState ({ 7, 8 }), { 1, 0, 0 }, false);
    const auto graphB = graph();
    ASSERT_NE (graphB, graphA);

    ASSERT_TRUE (manager->switchABStates()); // to A
    EXPECT_FALSE (manager->currentABSlot());
    EXPECT_EQ (graph(), graphA);
    ASSERT_TRUE (manager->switchABStates()); // to B
    EXPECT_EQ (graph(), graphB);

    ASSERT_TRUE (owner.undo.undo());
    EXPECT_EQ (graph(), graphA);
    EXPECT_FALSE (manager->currentABSlot());
    ASSERT_TRUE (owner.undo.redo());
    EXPECT_EQ (graph(), graphB);

    // Sync copies B into A: switching back now keeps B's graph.
    ASSERT_TRUE (manager->syncABStates());
    ASSERT_TRUE (manager->switchABStates());
    EXPECT_EQ (graph(), graphB);
}

TEST_F (ProductPresetTest, SaveNewPresetWritesAndSelectsIt)
{
    loadNew ("Start", { 2 });
    owner.undo.clearUndoHistory();
    chain.restoreStateXml (&owner.undo, *gainChainState ({ 5 }), { 1, 0, 0 }, false);
    owner.undo.clearUndoHistory();
    const auto edited = graph();

    ASSERT_TRUE (manager->saveNewPreset ("Crunch", "Leads"));
    const auto file = userFolder().getChildFile ("User/Leads/Crunch.grindstone_preset");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_NE (manager->getCurrentPreset(), nullptr);
    EXPECT_EQ (manager->getCurrentPreset()->name, "Crunch");
    EXPECT_EQ (manager->getCurrentPreset()->file, file);
    EXPECT_FALSE (manager->isDirty());
    EXPECT_EQ (graph(), edited);
    EXPECT_FALSE (owner.undo.canUndo()) << "saving changes nothing to undo";
}

TEST_F (ProductPresetTest, FailedSaveChangesNothingAndSaysSo)
{
    loadNew ("Start", { 2 });
    juce::StringArray messages;
    manager->showFailureMessage = [&] (juce::Component*, const juce::String& m) { messages.add (m); };
    juce::Component parent;

    // A folder where the file would go makes the write fail.
    userFolder().getChildFile ("User/Taken.grindstone_preset").createDirectory();
    const auto before = manager->getCurrentPreset()->uid;
    const int presetsBefore = manager->getNumPresets();
    const bool undoBefore = owner.undo.canUndo();

    const auto graphBefore = graph();

    EXPECT_FALSE (manager->saveNewPreset ("Taken", "", &parent));
    EXPECT_FALSE (manager->saveNewPreset ("..", "", &parent));
    EXPECT_FALSE (manager->saveNewPreset ("", "", nullptr));

    EXPECT_EQ (messages, juce::StringArray ({ "Unable to save preset!", "Unable to save preset!" }));
    EXPECT_EQ (manager->getCurrentPreset()->uid, before);
    EXPECT_EQ (manager->getNumPresets(), presetsBefore);
    EXPECT_EQ (owner.undo.canUndo(), undoBefore);
    EXPECT_EQ (manager->getLoosePreset(), nullptr);
    EXPECT_EQ (graph(), graphBefore);
    EXPECT_TRUE (userFolder().getChildFile ("User/Taken.grindstone_preset").isDirectory());
}

TEST_F (ProductPresetTest, VendorRenameMovesFilesAndKeepsForeignOnes)
{
    writeUserFile ("User/One.grindstone_preset", makePreset ("One", { 1 }));
    writeUserFile ("User/Leads/Two.grindstone_preset", makePreset ("Two", { 2 }, "User", "Leads"));
    userFolder().getChildFile ("User/notes.txt").replaceWithText ("mine");
    manager->rescanPresets (userFolder());

    manager->setUserVendorName ("Alice");
    EXPECT_EQ (manager->getUserVendorName(), "Alice");
    EXPECT_TRUE (userFolder().getChildFile ("Alice/One.grindstone_preset").existsAsFile());
    EXPECT_TRUE (userFolder().getChildFile ("Alice/Leads/Two.grindstone_preset").existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("User/One.grindstone_preset").exists());
    EXPECT_FALSE (userFolder().getChildFile ("User/Leads").exists()); // emptied, so removed
    EXPECT_TRUE (userFolder().getChildFile ("User/notes.txt").existsAsFile());
    EXPECT_EQ (userNames(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (kvb::Preset::fromFile (userFolder().getChildFile ("Alice/One.grindstone_preset")).vendor, "Alice");

    // Back to the empty name: "User"; the emptied "Alice" folder goes.
    manager->setUserVendorName ({});
    EXPECT_EQ (manager->getUserVendorName(), "User");
    EXPECT_FALSE (userFolder().getChildFile ("Alice").exists());
    EXPECT_EQ (userNames().size(), 2);
}

TEST_F (ProductPresetTest, VendorRenameThatCannotSaveDeletesNothing)
{
    writeUserFile ("User/One.grindstone_preset", makePreset ("One", { 1 }));
    writeUserFile ("User/Two.grindstone_preset", makePreset ("Two", { 2 }));
    manager->rescanPresets (userFolder());

    // Nothing can be written under the new vendor: its folder's name is taken by a file.
    userFolder().getChildFile ("Bob").replaceWithText ("not a folder");
    manager->setUserVendorName ("Bob");

    EXPECT_EQ (manager->getUserVendorName(), "User");
    EXPECT_TRUE (userFolder().getChildFile ("User/One.grindstone_preset").existsAsFile());
    EXPECT_TRUE (userFolder().getChildFile ("User/Two.grindstone_preset").existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("Bob/One.grindstone_preset").exists());
    EXPECT_EQ (userNames(), juce::StringArray ({ "Two", "One" }));

    // A hostile vendor name changes nothing either.
    manager->setUserVendorName ("..");
    EXPECT_EQ (manager->getUserVendorName(), "User");
}

TEST_F (ProductPresetTest, LoosePresetsThatCannotLoadChangeNothing)
{
    loadNew ("Start", { 2 });
    const auto before = graph();
    juce::StringArray messages;
    manager->showFailureMessage = [&] (juce::Component*, const juce::String& m) { messages.add (m); };

    EXPECT_FALSE (manager->loadLoosePreset (nullptr, nullptr));
    EXPECT_FALSE (manager->loadLoosePreset (std::make_unique<kvb::Preset>(), nullptr));
    EXPECT_TRUE (messages.isEmpty()); // no parent: nothing shown

    juce::Component parent;
    EXPECT_FALSE (manager->loadLoosePreset (std::make_unique<kvb::Preset>(), &parent));
    juce::XmlElement notAGraph ("something_else");
    EXPECT_FALSE (manager->loadLoosePreset (std::make_unique<kvb::Preset> ("N", "V", &notAGraph), &parent));
    // A graph the chain refuses (its render pass would fan out past the budget) must not be
    // named current while the old graph plays on.
    const auto fanOut = hostileGraphs::lattice (40);
    EXPECT_FALSE (manager->loadLoosePreset (std::make_unique<kvb::Preset> ("Fan", "V", fanOut.get()), &parent));
    EXPECT_EQ (messages, juce::StringArray ({ "Preset Load Failure\nUnable to load preset!",
                                              "Preset Load Failure\nUnable to load preset!",
                                              "Preset Load Failure\nUnable to load preset!" }));
    EXPECT_EQ (graph(), before);

    LoadFailures failures;
    manager->addListener (&failures);
    const auto* current = manager->getCurrentPreset();
    ASSERT_NE (current, nullptr);
    const auto currentName = current->name;
    EXPECT_FALSE (manager->loadPreset (kvb::Preset ("Fan", "V", fanOut.get())));
    EXPECT_EQ (failures.count, 1);
    EXPECT_EQ (manager->getCurrentPreset()->name, currentName);
    EXPECT_EQ (graph(), before);
    manager->removeListener (&failures);

    auto good = std::make_unique<kvb::Preset> (makePreset ("Loose", { 9 }));
    const auto expected = graphOf (*good->state);
    EXPECT_TRUE (manager->loadLoosePreset (std::move (good), &parent));
    EXPECT_EQ (graph(), expected);
}

namespace
{
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

int countFiles (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles);
}
} // namespace

// A vendor or category folder that is a link to elsewhere must not carry a save (a new preset
// or a vendor rename) outside the user folder: nothing is created there, nothing overwritten.
TEST_F (ProductPresetTest, SavesDoNotFollowLinkedFoldersOutOfTheUserFolder)
{
    const auto outside = tmp / "outside";
    outside.createDirectory();
    const auto victim = outside.getChildFile ("Crunch.grindstone_preset");
    victim.replaceWithText ("someone else's");

    juce::Component parent;
    juce::StringArray messages;
    manager->showFailureMessage = [&] (juce::Component*, const juce::String& m) { messages.add (m); };

    ASSERT_TRUE (outside.createSymbolicLink (userFolder().getChildFile ("User"), true));
    EXPECT_FALSE (manager->saveNewPreset ("Crunch", "", &parent));
    EXPECT_FALSE (manager->saveNewPreset ("Fresh", "Leads", &parent));

    ASSERT_TRUE (userFolder().getChildFile ("User").deleteFile());
    ASSERT_TRUE (userFolder().getChildFile ("User").createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (userFolder().getChildFile ("User/Leads"), true));
    EXPECT_FALSE (manager->saveNewPreset ("Crunch", "Leads", &parent));
    EXPECT_TRUE (manager->saveNewPreset ("Crunch", "", &parent)); // a real folder is fine

    ASSERT_TRUE (outside.createSymbolicLink (userFolder().getChildFile ("Alice"), true));
    EXPECT_FALSE (manager->renameUserVendor ("Alice", &parent));
    EXPECT_EQ (manager->getUserVendorName(), "User");

    EXPECT_EQ (messages, juce::StringArray ({ "Unable to save preset!", "Unable to save preset!", "Unable to save preset!",
                                              "Unable to rename vendor!" }));
    EXPECT_EQ (victim.loadFileAsString(), "someone else's");
    EXPECT_EQ (countFiles (outside), 1);
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findDirectories), 0);
}

// A rename keeps every file: a preset the new vendor's folder already holds, and two files of
// one preset name (a file-manager copy), keep their own files; a failure part-way removes only
// what the rename wrote and is reported.
TEST_F (ProductPresetTest, VendorRenameNeverOverwritesAndRollsBackOnlyItsOwnFiles)
{
    writeUserFile ("User/One.grindstone_preset", makePreset ("One", { 1 }));
    writeUserFile ("User/One copy.grindstone_preset", makePreset ("One", { 2 }));
    writeUserFile ("User/Leads/Two.grindstone_preset", makePreset ("Two", { 3 }, "User", "Leads"));
    writeUserFile ("Alice/One.grindstone_preset", makePreset ("One", { 4 }, "Alice"));
    const auto alicesOwn = bytesOf (userFolder().getChildFile ("Alice/One.grindstone_preset"));
    manager->rescanPresets (userFolder());

    juce::Component parent;
    juce::StringArray messages;
    manager->showFailureMessage = [&] (juce::Component*, const juce::String& m) { messages.add (m); };

    // Part-way: "One" and its copy can be written, "Two" cannot ("Leads" is a file).
    writeUserFile ("Bob/One.grindstone_preset", makePreset ("One", { 5 }, "Bob"));
    const auto bobsOwn = bytesOf (userFolder().getChildFile ("Bob/One.grindstone_preset"));
    userFolder().getChildFile ("Bob/Leads").replaceWithText ("not a folder");
    EXPECT_FALSE (manager->renameUserVendor ("Bob", &parent));
    EXPECT_EQ (messages, juce::StringArray ({ "Unable to rename vendor!" }));
    EXPECT_EQ (manager->getUserVendorName(), "User");
    EXPECT_EQ (bytesOf (userFolder().getChildFile ("Bob/One.grindstone_preset")), bobsOwn);
    EXPECT_EQ (countFiles (userFolder().getChildFile ("Bob")), 2); // its preset and "Leads"
    EXPECT_EQ (countFiles (userFolder().getChildFile ("User")), 2);

    EXPECT_TRUE (manager->renameUserVendor ("Alice", &parent));
    EXPECT_EQ (messages.size(), 1);
    const auto alice = userFolder().getChildFile ("Alice");
    EXPECT_EQ (bytesOf (alice.getChildFile ("One.grindstone_preset")), alicesOwn);
    EXPECT_EQ (countFiles (alice), 3);
    EXPECT_TRUE (alice.getChildFile ("Leads/Two.grindstone_preset").existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("User/One.grindstone_preset").exists());
    // The foreign "Alice" preset now counts as the user's own, beside the two moved ones.
    EXPECT_EQ (userNames().size(), 4);
    EXPECT_EQ (userNames().indexOf ("One"), 0);
}

// A category that leaves nothing for a folder name no longer blocks every rename.
TEST_F (ProductPresetTest, VendorRenameGivesAnUnnamableCategoryAFolder)
{
    writeUserFile ("User/Dots.grindstone_preset", makePreset ("Dots", { 1 }, "User", "..."));
    manager->rescanPresets (userFolder());

    EXPECT_TRUE (manager->renameUserVendor ("Carol", nullptr));
    EXPECT_EQ (manager->getUserVendorName(), "Carol");
    const auto moved = userFolder().getChildFile ("Carol")
                           .getChildFile (gsc::PresetManager::uncategorisedFolder)
                           .getChildFile ("Dots.grindstone_preset");
    ASSERT_TRUE (moved.existsAsFile());
    EXPECT_EQ (kvb::Preset::fromFile (moved).category, "...");
    EXPECT_EQ (userNames(), juce::StringArray ({ "Dots" }));
}

// A preset-named link to a device reports no size and never ends: the rescan skips it.
TEST_F (ProductPresetTest, ADeviceNamedAsAPresetIsNotRead)
{
    writeUserFile ("User/One.grindstone_preset", makePreset ("One", { 1 }));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userFolder().getChildFile ("User/zero.grindstone_preset"), true));
    manager->rescanPresets (userFolder());
    EXPECT_EQ (userNames(), juce::StringArray ({ "One" }));
}

// A host creates instances one after another: the first reads the user folder on the index's
// thread, the next ones take what it read; none waits for it while it is created, and a save in
// one reaches the others.
TEST_F (ProductPresetTest, InstancesShareOneReadOfTheUserFolder)
{
    writeUserFile ("User/A.grindstone_preset", makePreset ("A", { 1 }));
    writeUserFile ("User/B.grindstone_preset", makePreset ("B", { 2 }));
    renewManager();
    EXPECT_EQ (manager->getNumPresets(), factoryCount);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return manager->getNumPresets() == factoryCount + 2; }));

    ChainOwner otherOwner;
    gsc::EffectsChain otherChain { otherOwner.tree, [] (int) {} };
    otherChain.prepareToPlay (48000.0, 64);
    gsc::PresetManager other (otherChain, otherOwner.tree, root());
    EXPECT_EQ (other.getNumPresets(), factoryCount) << "nothing is copied while the instance is made";
    EXPECT_TRUE (pumpMessagesUntil ([&other, this] { return other.getNumPresets() == factoryCount + 2; }));

    ASSERT_TRUE (other.saveNewPreset ("C", {}));
    EXPECT_EQ (other.getNumPresets(), factoryCount + 3);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return manager->getNumPresets() == factoryCount + 3; }));
    EXPECT_EQ (userNames(), juce::StringArray ({ "C", "B", "A" }));
}

// A pointer file naming a folder outside the home folder (a system folder would be walked
// whole) is ignored: the presets root stays the user folder and nothing reads the named one.
TEST_F (ProductPresetTest, APointerOutsideTheHomeFolderIsIgnored)
{
    ASSERT_TRUE (juce::File (root().getFullPathName() + ".folder").replaceWithText ("/usr"));
    renewManager();
    EXPECT_EQ (userFolder(), root());
    manager->rescanPresets (userFolder());
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (kvb::PresetFolderIndex::getInstance()->find (juce::File ("/usr"), ".grindstone_preset"), nullptr);
    EXPECT_EQ (manager->getNumPresets(), factoryCount);
}

namespace
{
/** The log lines written while it lives. */
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

juce::String escaped (const juce::String& text)
{
    return text.replace ("\r", "\\r").replace ("\n", "\\n").replace ("\t", "\\t");
}
} // namespace

// The pointer file as users and their editors leave it. Blanks and line ends around the path are
// not part of it; a folder that is absent now (a drive not yet mounted) or outside the home
// folder gives the presets root for this run, with the reason in the log, and the file stays as
// the user wrote it.
TEST_F (ProductPresetTest, APointerFileIsReadAsWrittenAndOnlyTheUsersChoiceRewritesIt)
{
    const ScopedHome home (tmp.folder);
    const auto chosen = tmp.folder.getChildFile ("My Presets");
    const auto absent = tmp.folder.getChildFile ("Unmounted/Presets");
    const auto pointer = juce::File (root().getFullPathName() + ".folder");
    {
        auto mine = makePreset ("Mine", { 2 });
        ASSERT_TRUE (mine.saveToFile (chosen.getChildFile ("User/Mine.grindstone_preset")));
    }

    const struct
    {
        const char* name;
        /** The file's text; none: no pointer file. */
        std::optional<juce::String> content;
        bool usesChosen;
        /** What the log must say; empty: nothing about the pointer. */
        const char* logSays;
    } cases[] = {
        { "as written by this product", chosen.getFullPathName(), true, "" },
        { "trailing LF", chosen.getFullPathName() + "\n", true, "" },
        { "CRLF", chosen.getFullPathName() + "\r\n", true, "" },
        { "blanks around", "  " + chosen.getFullPathName() + " \t\n", true, "" },
        { "absent folder", absent.getFullPathName() + "\n", false, "does not exist" },
        { "outside the home folder", juce::String ("/usr\n"), false, "not inside the home folder" },
        { "no pointer file", std::nullopt, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.content.has_value())
            ASSERT_TRUE (pointer.replaceWithText (*c.content, false, false, nullptr));
        else
            ASSERT_TRUE (pointer.deleteFile());

        CapturedLog log;
        renewManager();
        const auto expected = c.usesChosen ? chosen : root();
        EXPECT_EQ (userFolder(), expected);
        if (c.usesChosen)
            EXPECT_TRUE (pumpMessagesUntil ([this] { return userNames().contains ("Mine"); }));
        else
            EXPECT_FALSE (userNames().contains ("Mine"));

        const auto about = log.lines.joinIntoString ("\n");
        if (*c.logSays != 0)
            EXPECT_TRUE (about.contains (c.logSays) && about.contains (pointer.getFullPathName())) << about;
        else
            EXPECT_FALSE (about.contains (pointer.getFullPathName())) << about;

        const auto after = pointer.loadFileAsString();
        std::printf ("%-26s pointer file afterwards: \"%s\"\n", c.name, escaped (after).toRawUTF8());
        // The user's file stays byte for byte; a missing one is started with the default.
        EXPECT_EQ (after, c.content.value_or (root().getFullPathName()));
    }

    // The user's own change of folder is what rewrites it.
    ASSERT_TRUE (pointer.replaceWithText (absent.getFullPathName() + "\n", false, false, nullptr));
    renewManager();
    manager->setUserPresetFolder (chosen);
    EXPECT_EQ (pointer.loadFileAsString(), chosen.getFullPathName());
    EXPECT_EQ (userFolder(), chosen);
}

// A user folder with file and folder names from an older system (bytes that are not UTF-8), as
// an instance's creation has it read: every preset is listed under well-formed text, found by
// the search and loads its own graph, and saving, deleting and renaming the vendor work beside
// them and on them.
TEST_F (ProductPresetTest, NamesInAnotherEncodingListLoadSaveDeleteAndRename)
{
    const auto at = [this] (const std::string& relative) { return foreignPresetFiles::pathOf (root(), relative); };
    const auto& rows = foreignText::rows();
    const auto count = (int) rows.size();
    writeUserFile ("User/Plain.grindstone_preset", makePreset ("Plain", { 1 }));
    // Each row: a file of that name with the name stored in it as well, and a folder of that name.
    std::vector<std::pair<std::string, kvb::Preset>> planted;
    for (int n = 0; n < count; ++n)
    {
        const auto& bytes = rows[(size_t) n].bytes;
        const auto inside = "Inside " + std::to_string (n);
        planted.emplace_back ("User/" + bytes + ".grindstone_preset",
                              makePreset ("Named " + juce::String (n), { 0.5f * (float) n }));
        ASSERT_TRUE (foreignPresetFiles::write (at (planted.back().first), *planted.back().second.toXml(), bytes));
        planted.emplace_back ("User/" + bytes + "/Inside.grindstone_preset", makePreset (inside, { -0.5f * (float) n }));
        ASSERT_TRUE (foreignPresetFiles::write (at (planted.back().first), *planted.back().second.toXml(), inside));
    }
    const auto listed = [this] (const std::filesystem::path& file) -> const kvb::Preset*
    {
        for (const auto& [key, p] : manager->getPresets())
            if (p.file.getFullPathName().toStdString() == file.string())
                return &p;
        return nullptr;
    };

    renewManager();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->getNumPresets() == factoryCount + 1 + 2 * count; }));
    gsc::PresetSearchIndex search;
    search.rebuild (*manager);
    std::map<juce::String, juce::String> graphByName;
    for (const auto& [relative, preset] : planted)
    {
        SCOPED_TRACE (relative);
        const auto* p = listed (at (relative));
        ASSERT_NE (p, nullptr) << "listed as its own file";
        EXPECT_TRUE (kvb::ReadableText::isWellFormed (p->name)) << p->name;
        const auto name = p->name;
        const auto key = std::find_if (manager->getPresets().begin(), manager->getPresets().end(),
                                       [p] (const auto& entry) { return &entry.second == p; })->first;
        const auto found = search.query (name.toStdString());
        EXPECT_TRUE (std::any_of (found.begin(), found.end(), [key] (const auto& r) { return r.presetKey == key; }))
            << "found by its name";

        manager->loadPresetAt (positionOf (*manager, name));
        EXPECT_EQ (manager->getCurrentPreset()->name, name);
        EXPECT_EQ (graph(), graphOf (*preset.state));
        graphByName[name] = graph();
    }

    ASSERT_TRUE (manager->saveNewPreset ("Next", {}));
    EXPECT_EQ (userNames().size(), 2 + 2 * count);

    // Half of the odd files go through a delete: the file of that name, or the one in the folder.
    for (int n = 0; n < count; ++n)
    {
        const auto& relative = planted[(size_t) (2 * n + n % 2)].first;
        SCOPED_TRACE (relative);
        const auto* p = listed (at (relative));
        ASSERT_NE (p, nullptr);
        graphByName.erase (p->name);
        EXPECT_TRUE (manager->removeUserPresetFile (p->file));
        EXPECT_FALSE (foreignPresetFiles::exists (at (relative)));
    }
    EXPECT_EQ (userNames().size(), 2 + count);

    // The rename writes every user preset under the new vendor and removes the old files and the
    // folders it emptied.
    ASSERT_TRUE (manager->renameUserVendor ("Alice", nullptr));
    EXPECT_FALSE (foreignPresetFiles::exists (at ("User")));
    EXPECT_EQ (userNames().size(), 2 + count);
    for (const auto& [name, expected] : graphByName)
    {
        SCOPED_TRACE (name);
        ASSERT_GE (positionOf (*manager, name), 0);
        EXPECT_EQ (manager->getPresetAt (positionOf (*manager, name))->vendor, "Alice");
        manager->loadPresetAt (positionOf (*manager, name));
        EXPECT_EQ (graph(), expected);
    }
}

// A pointer file that names a folder inside the home folder whose name came from an older system
// (bytes that are not UTF-8): that folder is read and saved to like any other and the pointer
// stays as the user wrote it; choosing such a folder in the plug-in writes its bytes as they are.
TEST_F (ProductPresetTest, APointerToAFolderNamedInAnotherEncodingIsFollowed)
{
    const ScopedHome home (tmp.folder);
    const auto pointer = foreignPresetFiles::pathOf (root().getParentDirectory(), root().getFileName().toStdString() + ".folder");
    const auto pointerText = [&pointer]
    {
        std::ifstream in (pointer, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    };
    const auto mine = makePreset ("Mine", { 2 });
    for (const auto& row : foreignText::rows())
    {
        SCOPED_TRACE (row.name);
        const auto folder = foreignPresetFiles::pathOf (tmp.folder, "Presets " + row.bytes);
        ASSERT_TRUE (foreignPresetFiles::write (folder / "User/Mine.grindstone_preset", *mine.toXml(), "Mine"));
        std::ofstream (pointer, std::ios::binary) << folder.string() << "\n";

        renewManager();
        const auto chosen = userFolder();
        EXPECT_EQ (chosen.getFullPathName().toStdString(), folder.string());
        ASSERT_TRUE (pumpMessagesUntil ([this] { return userNames().contains ("Mine"); }));
        manager->loadPresetAt (positionOf (*manager, "Mine"));
        EXPECT_EQ (graph(), graphOf (*mine.state));
        ASSERT_TRUE (manager->saveNewPreset ("Saved", {}));
        EXPECT_TRUE (foreignPresetFiles::exists (folder / "User/Saved.grindstone_preset"));
        EXPECT_EQ (pointerText(), folder.string() + "\n") << "the user's file stays as written";

        manager->setUserPresetFolder (root());
        manager->setUserPresetFolder (chosen);
        EXPECT_EQ (pointerText(), folder.string()) << "the folder's own bytes";
        renewManager();
        EXPECT_EQ (userFolder().getFullPathName().toStdString(), folder.string());
    }
}

//==============================================================================
// A host restores a session, or the standalone its last state, right after the instance is made:
// the user folder has not been read yet, and the state names a user preset by its uid.

namespace
{
/** "Preset_State" naming a preset, as the plug-in state stores it. */
std::unique_ptr<juce::XmlElement> presetStateOf (const kvb::Preset& preset, bool dirty)
{
    auto e = std::make_unique<juce::XmlElement> ("Preset_State");
    e->setAttribute ("preset_dirty", dirty ? 1 : 0);
    e->addChildElement (preset.toXml().release());
    return e;
}

/** The name and uid of the preset a "Preset_State" names. */
juce::String namedIn (const juce::XmlElement* presetState)
{
    const auto* p = presetState != nullptr ? presetState->getChildByName ("Preset") : nullptr;
    return p == nullptr ? juce::String ("(none)")
                        : p->getStringAttribute ("name") + " " + p->getStringAttribute ("uid") + " dirty "
                              + presetState->getStringAttribute ("preset_dirty");
}
} // namespace

TEST_F (ProductPresetTest, AStateRestoredBeforeTheListingKeepsItsPresetOnceListed)
{
    const auto lead = makePreset ("Lead", { 4 }, "User", "Solo");
    writeUserFile ("User/Solo/Lead.grindstone_preset", lead);
    auto stored = makePreset ("Gone", { 5 });

    struct Case
    {
        const char* what;
        const kvb::Preset& restored;
        bool dirty;
        bool onDisk;
    };
    for (const auto& c : { Case { "listed, unchanged", lead, false, true },
                           Case { "listed, changed", lead, true, true },
                           Case { "no file holds its uid", stored, true, false } })
    {
        SCOPED_TRACE (c.what);
        renewManager();
        ASSERT_EQ (manager->getNumPresets(), factoryCount) << "the folder is not read yet";
        const auto defaultUid = manager->getDefaultPreset()->uid;

        manager->restorePresetStateXml (presetStateOf (c.restored, c.dirty).get());
        owner.undo.clearUndoHistory(); // as the plug-in state's restore does
        const auto restoredGraph = graph();

        // Before the listing: the restored preset, as a host saving at once would store it.
        ASSERT_NE (manager->getCurrentPreset(), nullptr);
        EXPECT_EQ (manager->getCurrentPreset()->uid, c.restored.uid);
        EXPECT_EQ (namedIn (manager->getPresetStateXml().get()), namedIn (presetStateOf (c.restored, c.dirty).get()));

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! userNames().isEmpty(); }));
        pumpMessagesUntil ([] { return false; }, 50);

        const auto* current = manager->getCurrentPreset();
        ASSERT_NE (current, nullptr);
        if (c.onDisk)
        {
            EXPECT_EQ (current->uid, c.restored.uid);
            EXPECT_TRUE (current->isListed()) << "the list's entry, not a copy of the state";
            EXPECT_EQ (manager->getPresetAt (manager->getCurrentPresetPosition()), current);
            EXPECT_EQ (namedIn (manager->getPresetStateXml().get()), namedIn (presetStateOf (c.restored, c.dirty).get()));
        }
        else
        {
            EXPECT_EQ (current->uid, defaultUid) << "a uid the finished listing does not hold gives the default";
        }
        EXPECT_EQ (manager->isDirty(), c.dirty) << "the changed mark stays as restored";
        EXPECT_EQ (graph(), restoredGraph) << "nothing applied again";
        EXPECT_FALSE (owner.undo.canUndo()) << "no undo step";
    }
}

// What else names a preset by uid before the listing: loads undone and redone, A/B switches. An
// edit made meanwhile stays, and the preset is the list's own entry once the folder is read.
TEST_F (ProductPresetTest, UndoRedoAndABBeforeTheListingKeepTheUsersPreset)
{
    const auto lead = makePreset ("Lead", { 4 });
    writeUserFile ("User/Lead.grindstone_preset", lead);
    renewManager();
    manager->restorePresetStateXml (presetStateOf (lead, false).get());
    owner.undo.clearUndoHistory();
    const auto* factory = manager->getPresetAt (2);
    ASSERT_NE (factory, nullptr);
    const auto factoryUid = factory->uid;

    manager->loadPreset (*factory);
    EXPECT_EQ (manager->getCurrentPreset()->uid, factoryUid);
    ASSERT_TRUE (owner.undo.undo());
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "undone";
    ASSERT_TRUE (owner.undo.redo());
    ASSERT_TRUE (owner.undo.undo());
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "redone and undone";

    ASSERT_TRUE (manager->switchABStates()); // B starts as a copy of the present state
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "B";
    chain.restoreStateXml (&owner.undo, *gainChainState ({ 9 }), { 1, 0, 0 }, false);
    const auto edited = graph();
    ASSERT_TRUE (manager->isDirty());
    ASSERT_TRUE (manager->switchABStates());
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "A";
    EXPECT_FALSE (manager->isDirty());
    ASSERT_TRUE (manager->switchABStates());
    EXPECT_EQ (graph(), edited);
    EXPECT_TRUE (manager->isDirty()) << "B's changed mark came back with it";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return userNames().contains ("Lead"); }));
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid);
    EXPECT_TRUE (manager->getCurrentPreset()->isListed());
    EXPECT_TRUE (manager->isDirty());
    EXPECT_EQ (graph(), edited);

    // A rescan and a vendor rename rebuild the list's entries: the preset stays current.
    manager->rescanPresets (userFolder());
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid);
    ASSERT_TRUE (manager->renameUserVendor ("Studio", nullptr));
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid);
    EXPECT_EQ (manager->getCurrentPreset()->vendor, "Studio");
    EXPECT_TRUE (manager->isDirty());
    ASSERT_TRUE (manager->switchABStates());
    EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "A, after the rename";
}

// The same restore with a user folder, and a preset file, named by bytes that are not UTF-8 (the
// pointer file names the folder): the listing's end reaches the manager under the folder's own
// bytes, and the restored preset becomes the entry read from that file.
TEST_F (ProductPresetTest, AStateRestoredBeforeAForeignNamedFolderIsListedKeepsItsPreset)
{
    const ScopedHome home (tmp.folder);
    const auto pointer = foreignPresetFiles::pathOf (root().getParentDirectory(), root().getFileName().toStdString() + ".folder");
    const auto lead = makePreset ("Lead", { 4 });
    for (const auto& row : foreignText::rows())
    {
        SCOPED_TRACE (row.name);
        const auto folder = foreignPresetFiles::pathOf (tmp.folder, "Presets " + row.bytes);
        ASSERT_TRUE (foreignPresetFiles::write (folder / ("User/" + row.bytes + ".grindstone_preset"), *lead.toXml(), "Lead"));
        std::ofstream (pointer, std::ios::binary) << folder.string() << "\n";

        renewManager();
        ASSERT_EQ (userFolder().getFullPathName().toStdString(), folder.string());
        manager->restorePresetStateXml (presetStateOf (lead, true).get());
        EXPECT_EQ (manager->getCurrentPreset()->uid, lead.uid) << "before the listing";

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! userNames().isEmpty(); }));
        pumpMessagesUntil ([] { return false; }, 20);
        const auto* current = manager->getCurrentPreset();
        EXPECT_EQ (current->uid, lead.uid);
        EXPECT_TRUE (current->isListed());
        EXPECT_EQ (current->file.getFullPathName().toStdString(), (folder / ("User/" + row.bytes + ".grindstone_preset")).string());
        EXPECT_TRUE (manager->isDirty());
    }
}
