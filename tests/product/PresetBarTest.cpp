/*
 * Tests the preset bar, PresetsComp, placed in a bare editor on a real GrindstoneProcessor and its
 * preset manager. User presets go to a user folder that is emptied before and after each test. The
 * tests drive the bar as a user would, through menu entries, toolbar buttons, the save form,
 * message boxes and the search window. They pump messages with settle so posted work lands, then
 * check the files on disk, the manager's current preset and what the bar shows. Further cases
 * cover non-UTF-8 file names, a restore from a worker thread, a rescan during an open search,
 * painting, and a state restored before the shared folder index has read the folder.
 */
#include "framework/look/LookFixture.h"
#include "support/FakeOpener.h"
#include "support/ForeignPresetFiles.h"
#include "support/ForeignText.h"
#include "support/MenuText.h"
#include "support/MessagePump.h"
#include "support/Screenshots.h"
#include "support/TemporaryHome.h"

#include "framework/dialogs/FullClientDialog.h"
#include "pedalboard/presets/PresetActionToolbar.h"
#include "pedalboard/presets/PresetsComp.h"
#include "plugin_base/io/ReadableText.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "product/GrindstoneProcessor.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
struct Editor : juce::AudioProcessorEditor
{
    // A fixed 800 x 600 size gives the bar's save form and search window a parent of known size.
    explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (800, 600); }
    void paint (juce::Graphics&) override {}
};

/** The product's processor with its real preset manager (user presets in a scratch folder), an
    editor and the preset bar in it. */
struct PresetBarTest : LookFixture
{
    GrindstoneProcessor processor;
    // Members are built in declaration order: `manager` must come after the processor it is cast
    // from, and the editor after both. The reference cast throws if the manager is of another
    // type.
    gsc::PresetManager& manager = dynamic_cast<gsc::PresetManager&> (*processor.getPresetManager());
    Editor editor { processor };
    std::unique_ptr<gsc::PresetsComp> bar;

    void SetUp() override
    {
        LookFixture::SetUp();
        // The folder is emptied before the bar is created, so the bar's menu and toolbar start
        // from factory presets alone.
        clearUserFolder();
        bar = std::make_unique<gsc::PresetsComp> (manager);
        editor.addAndMakeVisible (*bar);
        bar->setBounds (100, 0, 400, 40);
        settle();
    }

    void TearDown() override
    {
        // Dialogs are ended while the bar still exists. The folder is then emptied again so no
        // user preset leaks into the next test.
        closeDialogs();
        bar.reset();
        clearUserFolder();
        LookFixture::TearDown();
    }

    void clearUserFolder()
    {
        // Deletes every file and folder in the user folder, then rescans so the manager's list
        // drops them as well.
        const auto folder = manager.getUserPresetFolder();
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
        manager.rescanPresets (folder);
    }

    // The predicate never holds, so this always pumps for the full limit of 30, which gives posted
    // menu rebuilds and dialog work time to run.
    static void settle() { pumpMessagesUntil ([] { return false; }, 30); }

    juce::PopupMenu& menu() { return *bar->getComboBox().getRootMenu(); }
    gsc::PresetsComp::PresetActionToolbar& toolbar() { return *bar->getActionToolbar(); }
    gsc::PresetsSaveDialog& saveDialog() { return bar->saveWindow.getContent(); }

    /** A user preset saved from the present state. */
    juce::File saveUser (const juce::String& name, const juce::String& category = {})
    {
        EXPECT_TRUE (manager.saveNewPreset (name, category));
        // The returned path is where the manager keeps the file for the user vendor, category and
        // name; tests read or delete that file directly.
        return manager.getPresetFilePath (manager.getUserVendorName(), category, name);
    }

    void click (juce::Button& b)
    {
        // triggerClick posts the click instead of running it, so settle is needed before any
        // effect can be checked.
        b.triggerClick();
        settle();
    }

    cmn::FullClientDialog::MessageBox* messageBox()
    {
        // Finds the full-client dialog on the editor and returns its content only if that content
        // is a message box; any other dialog, such as the save form, gives null.
        if (auto* dialog = cmn::FullClientDialog::findDialogOn (editor))
            return dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent());
        return nullptr;
    }

    /** The texts of the open message box's buttons, top first; empty without a box. */
    juce::StringArray boxButtons()
    {
        juce::StringArray texts;
        if (auto* box = messageBox())
            for (auto* b : box->getButtons())
                texts.insert (0, b->getButtonText());
        return texts;
    }

    void pressBoxButton (const juce::String& text)
    {
        auto* box = messageBox();
        // An ASSERT inside a void helper leaves only this helper; the calling test carries on.
        ASSERT_NE (box, nullptr);
        for (auto* b : box->getButtons())
            if (b->getButtonText() == text)
            {
                click (*b);
                // Waits up to 2000 for the box to go away, because closing it can be posted.
                pumpMessagesUntil ([this] { return messageBox() == nullptr; }, 2000);
                return;
            }
        // Reached only when no button has this text.
        FAIL() << "no button " << text;
    }

    void closeDialogs()
    {
        cmn::FullClientDialog::endModalComponentsIn (editor);
        settle();
    }

    /** Opens the save form as the toolbar's button does, fills it and presses OK. */
    void saveThroughForm (bool edit, const juce::String& name, const juce::String& category)
    {
        // With `edit` set, the save button is used, which rewrites the current user preset;
        // otherwise save-as is used, which creates a new one. Both open the same form.
        click (edit ? *toolbar().saveButton : *toolbar().saveAsButton);
        ASSERT_TRUE (bar->saveWindow.isVisible());
        saveDialog().nameEditor.setText (name);
        saveDialog().categoryEditor.setText (category);
        click (saveDialog().okButton);
    }

    static juce::MemoryBlock bytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
};
} // namespace

TEST_F (PresetBarTest, FactoryPresetsAloneGiveTheToolbarRowFactoryAndDefault)
{
    // With no user presets the menu opens with a custom item of id -1 and a separator, then the
    // Factory submenu with 20 presets, and ends with Default and a separator.
    const auto text = menuText (menu());
    EXPECT_TRUE (text.startsWith ("[custom -1],|,Factory{")) << text;
    EXPECT_TRUE (text.endsWith ("},Default,|")) << text;
    int factoryCount = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu()); it.next();)
        if (it.getItem().text == "Factory" && it.getItem().subMenu != nullptr)
            factoryCount = it.getItem().subMenu->getNumItems();
    EXPECT_EQ (factoryCount, 20);
}

TEST_F (PresetBarTest, VendorsGroupAsTheMenuPromises)
{
    // Adds a preset holding the current state under the given vendor and category straight to the
    // manager, then returns its uid.
    auto add = [this] (const char* name, const char* vendor, const char* category)
    {
        const auto state = manager.getCurrentStateXml();
        return manager.addPreset (kvb::Preset (name, vendor, state.get(), category)).uid;
    };
    add ("k1", "korvane", "Alpha");
    add ("k2", "KORVANE", "");
    add ("u1", "user", "");
    add ("t1", "Third", "");
    add ("m1", "User", "Mine");
    add ("m2", "User", "");
    bar->rebuildMenu();

    auto text = menuText (menu());
    const auto factoryStart = text.indexOf ("Factory{");
    const auto factoryEnd = text.indexOf (factoryStart, "}");
    // Replaces the factory submenu's entries with an ellipsis. This takes the first closing brace
    // after Factory{ as its end, so it relies on the submenu holding no nested submenu.
    text = text.substring (0, factoryStart) + "Factory{...}" + text.substring (factoryEnd + 1);
    // Grouping follows the vendor text. Third and lowercase user each get a submenu named after
    // the vendor. The two vendor spellings that differ only in letter case join the factory
    // section: k1 in its Alpha category submenu, and k2 after Default. The exact vendor User forms
    // the section after the separator, with category submenus before uncategorised presets.
    EXPECT_EQ (text, "[custom -1],|,Third{t1},user{u1},Alpha{k1},Factory{...},Default,k2,|,Mine{m1},m2,|");

    // Every entry's id is its key + 1.
    for (const auto& [key, preset] : manager.getPresets())
    {
        const auto* item = findMenuItem (menu(), preset.name);
        ASSERT_NE (item, nullptr) << preset.name;
        if (preset.name != "Default")
        {
            EXPECT_EQ (item->itemID, key + 1) << preset.name;
        }
    }
}

TEST_F (PresetBarTest, AChosenEntryLoadsShowsItsNameAndUndoesInOneStep)
{
    // Preset 1 is loaded and marked dirty, so before the switch the combo shows its name with a
    // trailing asterisk.
    manager.loadPresetAt (1);
    const auto before = manager.getCurrentPreset()->uid;
    manager.setDirty (true);
    settle();
    EXPECT_TRUE (bar->getComboBox().getText().endsWith ("*"));

    // Takes the fourth entry in the manager's preset list; calling the menu item's action is what
    // choosing the entry does.
    const auto& target = std::next (manager.getPresets().begin(), 3)->second;
    const auto* item = findMenuItem (menu(), target.name);
    ASSERT_NE (item, nullptr);
    item->action();
    settle();
    EXPECT_EQ (manager.getCurrentPreset()->uid, target.uid);
    EXPECT_EQ (bar->getComboBox().getText(), target.name);

    // A single undo on the parameter tree's undo manager brings back the earlier preset, which
    // shows the load was recorded as one step.
    processor.getParameterTree().undoManager->undo();
    settle();
    EXPECT_EQ (manager.getCurrentPreset()->uid, before);
}

TEST_F (PresetBarTest, ToolbarLayoutsForFactoryAndUserPresets)
{
    auto& row = toolbar();
    // Preset 0 is a factory preset, so save and delete are hidden. The remaining buttons sit 42
    // pixels apart (32 wide plus a 10-pixel gap), starting at x 4.
    manager.loadPresetAt (0);
    row.setSize (300, 32);
    EXPECT_FALSE (row.saveButton->isVisible());
    EXPECT_FALSE (row.deleteButton->isVisible());
    EXPECT_EQ (row.resetButton->getBounds(), juce::Rectangle<int> (4, 0, 32, 32));
    EXPECT_EQ (row.saveAsButton->getBounds(), juce::Rectangle<int> (46, 0, 32, 32)) << "no gap where save would be";
    EXPECT_EQ (row.openFolderButton->getBounds(), juce::Rectangle<int> (88, 0, 32, 32));
    EXPECT_EQ (row.searchButton->getBounds(), juce::Rectangle<int> (130, 0, 32, 32));

    saveUser ("Mine");
    // Once a user preset is current, resized lays the row out again. Save joins at x 46, which
    // moves each later button one 42-pixel slot right (search from 130 to 172). Delete goes to the
    // far right at 300 - 4 - 32 = 264.
    row.resized();
    EXPECT_TRUE (row.saveButton->isVisible());
    EXPECT_TRUE (row.deleteButton->isVisible());
    EXPECT_EQ (row.saveButton->getBounds(), juce::Rectangle<int> (46, 0, 32, 32));
    EXPECT_EQ (row.searchButton->getBounds(), juce::Rectangle<int> (172, 0, 32, 32));
    EXPECT_EQ (row.deleteButton->getBounds(), juce::Rectangle<int> (264, 0, 32, 32)) << "alone at the right";

    // At 50 pixels wide only reset (x 4 to 36) fits. Save-as would start at 46 and end at 78, so
    // it and delete get zero width.
    row.setSize (50, 32);
    EXPECT_EQ (row.resetButton->getBounds(), juce::Rectangle<int> (4, 0, 32, 32));
    EXPECT_EQ (row.saveAsButton->getWidth(), 0) << "what does not fit shrinks to nothing";
    EXPECT_EQ (row.deleteButton->getWidth(), 0);
}

TEST_F (PresetBarTest, AToolbarClickRunsItsActionOnce)
{
    // Counts presetLoaded calls, so an action that fired twice for one click would show a count of
    // 2.
    struct Loads : kvb::PresetManager::Listener
    {
        int count = 0;
        void presetLoaded() override { ++count; }
    } loads;
    manager.addListener (&loads);
    click (*toolbar().resetButton);
    EXPECT_EQ (loads.count, 1);
    manager.removeListener (&loads);
}

TEST_F (PresetBarTest, SearchOpensAtTheEditorsHeightLessSeventy)
{
    // An editor 300 pixels high gives search content 70 less, 230 high, and the whole window must
    // lie inside the editor.
    editor.setSize (800, 300);
    click (*toolbar().searchButton);
    EXPECT_TRUE (bar->searchWindow.isVisible());
    EXPECT_EQ (bar->searchWindow.getContent().getHeight(), 230);
    EXPECT_TRUE (editor.getLocalBounds().contains (bar->searchWindow.getBounds()));
}

TEST_F (PresetBarTest, EditorsAndWindowsBelongTogether)
{
    // The save form's overlay and the search window are both children of the editor that holds the
    // bar.
    EXPECT_EQ (bar->saveWindow.getOverlay()->getParentComponent(), &editor);
    EXPECT_EQ (bar->searchWindow.getParentComponent(), &editor);
}

namespace
{
// Uses FakeOpenerTest's recorded calls and its temp and work folders, and builds its own processor
// and bar.
struct PresetBarFolderTest : FakeOpenerTest
{
};
} // namespace

TEST_F (PresetBarFolderTest, AHostileFolderNameReachesTheOpenerAsOneArgument)
{
    GrindstoneProcessor processor;
    auto& manager = dynamic_cast<gsc::PresetManager&> (*processor.getPresetManager());
    const auto oldFolder = manager.getUserPresetFolder();
    // A folder name made of shell substitution syntax. If the name ever ran through a shell, files
    // x and y would appear in the work folder.
    const auto hostile = temp.folder.getChildFile ("$(touch x) `touch y`");
    ASSERT_TRUE (hostile.createDirectory());
    // A pointed-to folder must lie inside the home folder: make the scratch folder the home.
    const ScopedHome home (temp.folder);
    manager.setUserPresetFolder (hostile);
    ASSERT_EQ (manager.getUserPresetFolder(), hostile);

    {
        // The bar exists only inside this block and is destroyed once a call has been recorded;
        // the checks after the block read only that record.
        gsc::PresetsComp bar (manager);
        bar.getActionToolbar()->openFolderButton->triggerClick();
        pumpMessagesUntil ([this] { return recorded().size() > 0; });
    }
    ASSERT_TRUE (waitForCalls (1));
    const auto record = recorded()[0].loadFileAsString();
    // The record holds the argument count followed by the arguments: here one argument, the full
    // path unchanged.
    EXPECT_EQ (record, "1\n" + hostile.getFullPathName());
    EXPECT_FALSE (work.getChildFile ("x").exists());
    EXPECT_FALSE (work.getChildFile ("y").exists());
    manager.setUserPresetFolder (oldFolder);
}

TEST_F (PresetBarTest, SavingNewRenamingAndMovingToANewCategory)
{
    // Save-as with a category writes User/<category>/<name>.grindstone_preset under the user
    // folder, closes the form and makes the new preset current.
    saveThroughForm (false, "First", "Cat");
    const auto first = manager.getUserPresetFolder().getChildFile ("User/Cat/First.grindstone_preset");
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_FALSE (bar->saveWindow.isVisible());
    EXPECT_EQ (manager.getCurrentPreset()->name, "First");

    // Saving the current preset under a new name writes the new file first and then removes the
    // old one.
    saveThroughForm (true, "Renamed", "Cat");
    const auto renamed = first.getSiblingFile ("Renamed.grindstone_preset");
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (first.exists()) << "the old file goes after the new one is written";

    // A new category moves the file into that category's folder and updates the current preset's
    // category.
    saveThroughForm (true, "Renamed", "Other");
    EXPECT_TRUE (manager.getUserPresetFolder().getChildFile ("User/Other/Renamed.grindstone_preset").existsAsFile());
    EXPECT_FALSE (renamed.exists());
    EXPECT_EQ (manager.getCurrentPreset()->category, "Other");

    // Saving again with the same name and category targets the preset's own file, so no overwrite
    // question appears.
    saveThroughForm (true, "Renamed", "Other");
    EXPECT_TRUE (boxButtons().isEmpty()) << "its own file: no overwrite question";
    EXPECT_TRUE (manager.getUserPresetFolder().getChildFile ("User/Other/Renamed.grindstone_preset").existsAsFile());
}

TEST_F (PresetBarTest, ADeclinedOverwriteAndAFailedSaveKeepTheEditedPreset)
{
    const auto other = saveUser ("Taken");
    const auto edited = saveUser ("Edited");
    const auto editedBytes = bytes (edited), otherBytes = bytes (other);

    // Saving Edited under the name of another user preset asks before overwriting, and Cancel must
    // leave both files byte for byte.
    saveThroughForm (true, "Taken", "");
    EXPECT_EQ (boxButtons(), juce::StringArray ({ "Okay", "Cancel" }));
    pressBoxButton ("Cancel");
    EXPECT_EQ (bytes (edited), editedBytes) << "declined: the edited preset keeps its file";
    EXPECT_EQ (bytes (other), otherBytes);

    // A plain file where the category folder would go makes the save fail.
    const auto blocker = manager.getUserPresetFolder().getChildFile ("User/Blocked");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    saveThroughForm (true, "Edited", "Blocked");
    EXPECT_EQ (boxButtons(), juce::StringArray ({ "Okay" })) << "the failure is reported";
    pressBoxButton ("Okay");
    EXPECT_EQ (bytes (edited), editedBytes) << "failed: the edited preset keeps its file";

    // When confirmed, the edited preset is written over Taken's file, Edited's own file is
    // removed, and Taken's file is not empty.
    saveThroughForm (true, "Taken", "");
    pressBoxButton ("Okay");
    EXPECT_FALSE (edited.exists()) << "confirmed: saved over the other, the old file goes";
    EXPECT_NE (bytes (other), juce::MemoryBlock());
}

TEST_F (PresetBarTest, AnEmptyNameIsRefusedAndTheFormStays)
{
    // Save-as with an empty name shows a one-button message and keeps the form open. After the
    // message is dismissed, no file exists anywhere under the user folder.
    saveThroughForm (false, "", "");
    EXPECT_EQ (boxButtons(), juce::StringArray ({ "Okay" }));
    EXPECT_TRUE (bar->saveWindow.isVisible());
    pressBoxButton ("Okay");
    EXPECT_TRUE (manager.getUserPresetFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (PresetBarTest, DeletingAVanishedFileReportsAndAConfirmedDeleteRemovesIt)
{
    // The preset stays current while its file is deleted behind the manager's back, so the delete
    // button can only report the missing file, with one button.
    const auto gone = saveUser ("Gone");
    ASSERT_TRUE (gone.deleteFile());
    click (*toolbar().deleteButton);
    EXPECT_EQ (boxButtons(), juce::StringArray ({ "Okay" })) << "Unable to find preset file!";
    pressBoxButton ("Okay");

    const auto doomed = saveUser ("Doomed");
    click (*toolbar().deleteButton);
    EXPECT_EQ (boxButtons(), juce::StringArray ({ "Okay", "Cancel" }));
    pressBoxButton ("Cancel");
    EXPECT_TRUE (doomed.existsAsFile());

    // A confirmed delete removes the file, makes Default current and drops the entry from the
    // menu.
    click (*toolbar().deleteButton);
    pressBoxButton ("Okay");
    EXPECT_FALSE (doomed.exists());
    EXPECT_EQ (manager.getCurrentPreset()->uid, manager.getDefaultPreset()->uid);
    EXPECT_EQ (findMenuItem (menu(), "Doomed"), nullptr) << "gone from the menu";
}

// User presets whose files have names from an older system (bytes that are not UTF-8), with such
// names stored in them too: the menu and the host's program list show each under well-formed
// text, choosing one loads it, and the bar's rename and delete act on its own file.
TEST_F (PresetBarTest, PresetsNamedInAnotherEncodingAreListedRenamedAndDeleted)
{
    const auto& rows = foreignText::rows();
    const auto folder = manager.getUserPresetFolder();
    // Gives the path, built from the raw bytes, of the user preset file those bytes name; its
    // string form is compared with each listed preset's file below.
    const auto at = [&folder] (const std::string& bytes)
    { return foreignPresetFiles::pathOf (folder, "User/" + bytes + ".grindstone_preset"); };
    for (const auto& row : rows)
    {
        auto xml = manager.getCurrentPresetXml();
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("vendor", "User");
        xml->setAttribute ("uid", juce::Uuid().toString());
        ASSERT_TRUE (foreignPresetFiles::write (at (row.bytes), *xml, row.bytes));
    }
    // The rescan picks up the files, and every program name the host sees must then be well-formed
    // text.
    manager.rescanPresets (folder);
    settle();
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_TRUE (kvb::ReadableText::isWellFormed (processor.getProgramName (i))) << i;

    for (size_t n = 0; n < rows.size(); ++n)
    {
        SCOPED_TRACE (rows[n].name);
        juce::String name;
        // Finds the listed preset by its file's path, so a shown name that differs from the raw
        // bytes still matches its own file.
        for (const auto& [key, p] : manager.getPresets())
            if (p.file.getFullPathName().toStdString() == at (rows[n].bytes).string())
                name = p.name;
        ASSERT_TRUE (name.isNotEmpty()) << "listed as its own file";
        EXPECT_TRUE (kvb::ReadableText::isWellFormed (name)) << name;
        const auto* item = findMenuItem (menu(), name);
        ASSERT_NE (item, nullptr);
        item->action();
        settle();
        ASSERT_EQ (manager.getCurrentPreset()->name, name);
        EXPECT_EQ (bar->getComboBox().getText(), name);

        // Even rows are renamed through the form and odd rows are deleted, so both operations are
        // tested on a non-UTF-8 file. Either way, the file under the old bytes must be gone
        // afterwards.
        if (n % 2 == 0)
        {
            const auto renamed = "Renamed " + juce::String ((int) n);
            saveThroughForm (true, renamed, "");
            EXPECT_TRUE (folder.getChildFile ("User/" + renamed + ".grindstone_preset").existsAsFile());
            EXPECT_EQ (manager.getCurrentPreset()->name, renamed);
        }
        else
        {
            click (*toolbar().deleteButton);
            pressBoxButton ("Okay");
            EXPECT_EQ (findMenuItem (menu(), name), nullptr) << "gone from the menu";
        }
        EXPECT_FALSE (foreignPresetFiles::exists (at (rows[n].bytes))) << "the file of that name went";
    }
}

TEST_F (PresetBarTest, ALoadOnAWorkerThreadRebuildsTheMenuWithoutDeadlock)
{
    // A user preset is saved and preset 0 is loaded, so the menu holds a user entry before the
    // restore.
    const auto file = saveUser ("FromDisk");
    manager.loadPresetAt (0);
    settle();
    juce::MemoryBlock chunk;
    {
        GrindstoneProcessor source;
        source.getPresetManager()->loadPresetAt (2);
        source.getStateInformation (chunk);
    }
    std::atomic<bool> done { false };
    // The message loop keeps dispatching until the worker is done, so a menu rebuild posted by the
    // restore can run and a restore waiting on work it posted there does not get stuck.
    std::thread worker ([&] {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    worker.join();
    settle();
    // The combo shows the restored preset, and the user preset survives both in the menu and on
    // disk.
    EXPECT_EQ (bar->getComboBox().getText(), manager.getCurrentPreset()->name);
    EXPECT_NE (findMenuItem (menu(), "FromDisk"), nullptr);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetBarTest, SearchRowsSurviveARescanWhileOpen)
{
    saveUser ("Zyxq Alpha");
    saveUser ("Zyxq Beta");
    click (*toolbar().searchButton);
    auto& search = bar->searchWindow.getContent();
    search.getSearchField().setText ("zyxq");
    settle();
    // The query zyxq matches the two saved presets, which gives two rows.
    ASSERT_EQ (search.getModel()->getNumRows(), 2);

    // Rescan from another folder content: the keys now belong to other presets or to none.
    clearUserFolder();
    saveUser ("Gamma");
    // A row whose key now belongs to another preset or to none must resolve to null, and pressing
    // return on it must load nothing.
    for (int row = 0; row < 2; ++row)
    {
        EXPECT_EQ (search.getModel()->resolve (row), nullptr) << "a row whose key changed hands resolves to nothing";
        search.getModel()->returnKeyPressed (row);
    }
    EXPECT_EQ (manager.getCurrentPreset()->name, "Gamma") << "nothing else was loaded";
    LookFixture::paint (search); // rows of vanished presets paint as empty rows

    // After settle the search has rerun its query on the new list, so zyxq finds nothing and gamma
    // finds one row.
    settle();
    EXPECT_EQ (search.getModel()->getNumRows(), 0) << "the query ran again after the change";
    search.getSearchField().setText ("gamma");
    settle();
    EXPECT_EQ (search.getModel()->getNumRows(), 1);
    search.getModel()->returnKeyPressed (0);
    EXPECT_EQ (manager.getCurrentPreset()->name, "Gamma");
}

TEST_F (PresetBarTest, BarSaveFormAndSearchResultsPaint)
{
    editor.setSize (900, 600);
    bar->setBounds (0, 0, 460, 40);
    manager.loadPresetAt (3);
    settle();
    // The preset name must show as nearly opaque pixels inside the combo, away from its 20- and
    // 8-pixel margins.
    const auto barImage = screenshots::render (*bar, 1.0f);
    EXPECT_GT (maxAlpha (barImage, bar->getComboBox().getBounds().reduced (20, 8)), 200) << "the name is drawn";
    screenshots::writeScaled (*bar, "preset_bar");

    click (*toolbar().saveAsButton);
    const auto form = screenshots::render (bar->saveWindow, 1.0f);
    // A pixel 40 down the middle of the save form has the sidebar background colour, which is the
    // form's frame.
    EXPECT_EQ (form.getPixelAt (form.getWidth() / 2, 40), key (cmn::ColourKeys::sidebarBackground)) << "the frame";
    screenshots::writeScaled (bar->saveWindow, "preset_save_window");
    bar->saveWindow.setVisible (false);

    saveUser ("Crunchy Lead", "Rhythm");
    saveUser ("Lead Boost", "Solo");
    click (*toolbar().searchButton);
    auto& search = bar->searchWindow.getContent();
    search.getSearchField().setText ("lead");
    settle();
    // Both saved presets contain lead, and the label above the results starts with Found:.
    EXPECT_GE (search.getModel()->getNumRows(), 2);
    EXPECT_TRUE (search.getFoundLabel().getText().startsWith ("Found: "));
    const auto results = screenshots::render (search, 1.0f);
    // The 32 x 32 square at (2, 1) holds the magnifier, drawn with an alpha above 100.
    EXPECT_GT (maxAlpha (results, { 2, 1, 32, 32 }), 100) << "the magnifier";

    // The selected row stands out in the look's highlight; the others keep the window's colour.
    auto& list = search.getResultList();
    list.selectRow (0);
    settle();
    const auto selected = screenshots::render (search, 1.0f);
    // Reads a pixel 3 in from the left of a row, at its vertical centre, after mapping the row
    // from the list into the search window's coordinates.
    const auto rowPixel = [&] (int row)
    {
        const auto r = search.getLocalArea (&list, list.getRowPosition (row, true));
        return selected.getPixelAt (r.getX() + 3, r.getCentreY());
    };
    EXPECT_EQ (rowPixel (0), key (cmn::ColourKeys::popupMenuBackgroundActive));
    const auto other = rowPixel (1);
    EXPECT_GT (std::abs (rowPixel (0).getPerceivedBrightness() - other.getPerceivedBrightness())
                   + std::abs (rowPixel (0).getHue() - other.getHue()),
               0.2f)
        << "clearly apart from an unselected row in the Default theme";
    screenshots::writeScaled (bar->searchWindow, "preset_search_results");
}

// A host's session, or the standalone's last state, restored into an instance made a moment
// before: the user folder is not read yet. Once it is, the preset bar, its menu's tick, the
// steps, the save form and the search all have the user's preset, and nothing else changed.
TEST_F (PresetBarTest, APresetRestoredBeforeTheFolderIsReadIsTheBarsOnceItIs)
{
    // Three user presets are saved. Qwyx Lead, in category Leads, is loaded and marked dirty, and
    // that state goes into the chunk.
    saveUser ("Alpha");
    saveUser ("Qwyx Lead", "Leads");
    saveUser ("Zed");
    const kvb::Preset* chosen = nullptr;
    for (const auto& [key, p] : manager.getPresets())
        if (p.name == "Qwyx Lead")
            chosen = &p;
    ASSERT_NE (chosen, nullptr);
    manager.loadPreset (*chosen);
    const auto uid = chosen->uid;
    manager.setDirty (true);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    // The folder index is shared between managers; clearing it is what leaves the new processor's
    // user folder unread when its state arrives.
    kvb::PresetFolderIndex::getInstance()->clear();
    GrindstoneProcessor restored;
    auto& m = dynamic_cast<gsc::PresetManager&> (*restored.getPresetManager());
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Right after the restore, the manager already has the saved preset as current by uid, even
    // though the preset is not yet in its list.
    ASSERT_NE (m.getCurrentPreset(), nullptr);
    EXPECT_EQ (m.getCurrentPreset()->uid, uid) << "before the folder is read";
    const auto early = m.getPresetStateXml();
    ASSERT_NE (early, nullptr);
    EXPECT_EQ (early->getChildByName ("Preset")->getStringAttribute ("name"), "Qwyx Lead") << "a host saving at once";
    EXPECT_TRUE (m.isDirty());

    Editor otherEditor { restored };
    gsc::PresetsComp otherBar (m);
    otherEditor.addAndMakeVisible (otherBar);
    otherBar.setBounds (100, 0, 400, 40);
    // Having more than three presets, with the current one listed, marks the point at which the
    // user folder has been read.
    ASSERT_TRUE (pumpMessagesUntil ([&m] { return m.getNumPresets() > 3 && m.getCurrentPreset()->isListed(); }));
    settle();

    EXPECT_EQ (m.getCurrentPreset()->uid, uid);
    EXPECT_TRUE (m.isDirty()) << "the changed mark as restored";
    EXPECT_FALSE (restored.getUndoManager().canUndo());
    EXPECT_EQ (otherBar.getComboBox().getText(), "Qwyx Lead*");
    int key = -1;
    for (const auto& [k, p] : m.getPresets())
        if (p.uid == uid)
            key = k;
    // The dirty mark is cleared before the selected id is read; the tick follows the key + 1 id
    // rule.
    m.setDirty (false);
    settle();
    EXPECT_EQ (otherBar.getComboBox().getSelectedId(), key + 1) << "the menu ticks it";

    // The edit form opens filled in with the restored preset's name and category.
    otherBar.getActionToolbar()->editAndSave();
    EXPECT_EQ (otherBar.saveWindow.getContent().nameEditor.getText(), "Qwyx Lead");
    EXPECT_EQ (otherBar.saveWindow.getContent().categoryEditor.getText(), "Leads");
    cmn::FullClientDialog::endModalComponentsIn (otherEditor);

    auto& search = otherBar.searchWindow.getContent();
    // refresh makes the search start from the list as it is after the folder was read.
    search.refresh();
    search.getSearchField().setText ("qwyx");
    settle();
    ASSERT_EQ (search.getModel()->getNumRows(), 1);
    EXPECT_EQ (search.getModel()->resolve (0)->uid, uid);

    // The next button steps from the restored preset's position and wraps around at the end of the
    // list.
    const auto position = m.getCurrentPresetPosition();
    EXPECT_EQ (m.getPresetAt (position)->uid, uid);
    otherBar.getNextButton()->triggerClick();
    settle();
    EXPECT_EQ (m.getCurrentPresetPosition(), (position + 1) % m.getNumPresets()) << "the step starts from it";
}
