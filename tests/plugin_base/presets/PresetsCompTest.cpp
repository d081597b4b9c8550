/*
 * Drives kvb::PresetsComp against a TestManager whose preset folder is a fresh temporary folder
 * and whose state is the TestProcessor's parameter tree. The tests cover the combo box menu, the
 * shown name, stepping by key and button, saving a typed name, and the Reset, paste and undo
 * paths. Many checks first call presetListChanged or settle, so the component has rebuilt its menu
 * or taken its posted updates before the box is read. The choose helper runs a menu entry's action
 * directly, reaching the same code a click would without opening a popup.
 */
#include "plugin_base/presets/PresetManagerFixture.h"
#include "support/ForeignPresetFiles.h"
#include "support/ForeignText.h"
#include "support/MenuText.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"

#include "plugin_base/presets/PresetsComp.h"

namespace
{
struct PresetsCompTest : ::testing::Test
{
    // Declared first, so it is destroyed after the manager and processor that use its folder.
    TempFolder temp;
    TestProcessor processor;
    // Built on the processor's tree, so a parameter moved through the processor reaches the
    // manager, as the dirty-mark test relies on.
    TestManager manager { processor.tree };

    PresetsCompTest() { manager.folder = temp.folder; }

    // Runs the message loop for 20 ms, enough here for updates the component posts to arrive
    // before text or selection is checked.
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    /** Runs a menu entry's action as the menu would, then lets posted work run. */
    void choose (kvb::PresetsComp& comp, const juce::String& text)
    {
        // The search also reaches nested entries, since preset names such as "Two" sit inside a
        // vendor submenu.
        const auto* item = findMenuItem (*comp.getComboBox().getRootMenu(), text);
        // A missing entry fails with its text printed and ends the helper, as ASSERT does in a
        // void function.
        ASSERT_NE (item, nullptr) << text;
        item->action();
        settle();
    }
};
} // namespace

// Vendors become submenus in code-point order, so upper-case "User" and "Zeta" sort before
// lower-case "alpha". Inside alpha the categories Cat1 and Cat2 come first, then the loose presets
// a and b sorted by name, although b was added first.
TEST_F (PresetsCompTest, MenuGroupsByVendorAndCategoryAndCommandsFollowThePresetIds)
{
    manager.addPreset (makePreset ("b", "alpha", 1));
    manager.addPreset (makePreset ("a", "alpha", 2));
    manager.addPreset (makePreset ("x", "alpha", 3, "Cat2"));
    manager.addPreset (makePreset ("y", "alpha", 4, "Cat1"));
    manager.addPreset (makePreset ("z", "Zeta", 5));
    manager.addPreset (makePreset ("Mine", "User", 6));

    kvb::PresetsComp comp (manager);
    const auto& menu = *comp.getComboBox().getRootMenu();
    EXPECT_EQ (menuText (menu),
               "User{Mine},Zeta{z},alpha{Cat1{y},Cat2{x},a,b},|,Reset,Save Preset As,|,Copy Current Preset,Paste Preset,"
               "Load Preset From File,|,Go to Preset Folder...,Choose Preset Folder...")
        << "code-point order, categories first, loose entries by name";

    // The command minimum starts at 2^30, so any real item id replaces it.
    int largestPresetId = 0, smallestCommandId = 1 << 30;
    // The true argument walks submenus too; submenu headers and separators are skipped as they are
    // not leaf entries.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr || item.isSeparator)
            continue;
        // Every preset here is named with one letter or "Mine", so each other leaf is a command.
        if (item.text.length() == 1 || item.text == "Mine")
            largestPresetId = juce::jmax (largestPresetId, item.itemID);
        else
            smallestCommandId = juce::jmin (smallestCommandId, item.itemID);
    }
    // Preset ids reach past userBaseKey, and commands number on directly after them: with the
    // largest preset id at N the first command is N + 1, so no command id equals a preset id.
    EXPECT_GT (largestPresetId, kvb::PresetManager::userBaseKey);
    EXPECT_EQ (smallestCommandId, largestPresetId + 1);
}

TEST_F (PresetsCompTest, SaveAndDeleteAreOfferedOnlyForPresetsWithFiles)
{
    kvb::PresetsComp comp (manager);
    auto commands = [&] { return menuText (*comp.getComboBox().getRootMenu()); };

    // A preset added with no file, like a factory one, is offered neither Save nor Delete.
    manager.loadPreset (manager.addPreset (makePreset ("Factory", "Korvane", 1)));
    // The menu is rebuilt by hand after the load so its commands match the new current preset.
    comp.presetListChanged();
    // The trailing comma from menuText keeps "Save Preset As" from matching.
    EXPECT_FALSE (commands().contains ("Save Preset,"));
    EXPECT_FALSE (commands().contains ("Delete Preset"));

    auto other = makePreset ("Theirs", "Someone", 2);
    // Saving it first gives the preset a real file, which makes Delete appear; its foreign vendor
    // still keeps Save away.
    other.file = temp.folder.getChildFile ("Theirs.kv_preset");
    ASSERT_TRUE (other.saveToFile (other.file));
    manager.loadPreset (manager.addPreset (std::move (other)));
    comp.presetListChanged();
    EXPECT_FALSE (commands().contains ("Save Preset,")) << "another vendor's preset";
    EXPECT_TRUE (commands().contains ("Delete Preset"));
}

TEST_F (PresetsCompTest, TheShownNameFollowsTheCurrentPresetAndTheDirtyMark)
{
    kvb::PresetsComp comp (manager);
    settle();
    // With nothing loaded the box shows no text, only its placeholder.
    EXPECT_EQ (comp.getComboBox().getText(), "");
    EXPECT_EQ (comp.getComboBox().getTextWhenNothingSelected(), "No Preset selected...");

    const auto& first = manager.addPreset (makePreset ("Twin", "Korvane", 1));
    // Two presets share one name, so the selected id below shows which of them is ticked.
    manager.addPreset (makePreset ("Twin", "Korvane", 2));
    comp.presetListChanged();
    manager.loadPreset (first);
    settle();
    EXPECT_EQ (comp.getComboBox().getText(), "Twin");
    // ComboBox ids start at 1 because id 0 means nothing selected, so an entry's id is its
    // preset's map key plus one.
    EXPECT_EQ (comp.getComboBox().getSelectedId(), manager.getPresets().begin()->first + 1) << "the first of two equal names";

    // Moving a parameter makes the state differ from the loaded preset; the update shows only
    // after settle.
    processor.tree.getParameter ("gain")->setValueNotifyingHost (0.9f);
    settle();
    // The name gains a trailing asterisk while the state differs from the loaded preset.
    EXPECT_EQ (comp.getComboBox().getText(), "Twin*");
    EXPECT_EQ (comp.getComboBox().getSelectedId(), 0) << "no entry ticked while changed";
}

TEST_F (PresetsCompTest, ArrowKeysStepAndModifiersPassTheKeyOn)
{
    for (int i = 0; i < 3; ++i)
        manager.addPreset (makePreset ("P" + juce::String (i), "Korvane", i));
    // The current preset is set before the component exists, so it starts on P0.
    manager.loadPresetAt (0);
    kvb::PresetsComp comp (manager);
    auto& box = comp.getComboBox();

    // Right steps forward and up steps back; left from P0 wraps to the last preset, P2. Each
    // returns true, consuming the key.
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (manager.getCurrentPreset()->name, "P1");
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (manager.getCurrentPreset()->name, "P0");
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (manager.getCurrentPreset()->name, "P2") << "wraps around";

    // With Shift, Ctrl or Alt held the box returns false so the key can go on to a parent, and the
    // preset stays at P2; a plain letter is passed on as well.
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, mods, 0)));
        EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, mods, 0)));
    }
    EXPECT_EQ (manager.getCurrentPreset()->name, "P2");
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('a')));
}

TEST_F (PresetsCompTest, StepButtonsTakeTwentyPixelsAndTheBoxNeverGoesNegative)
{
    // The subclass reaches the protected step buttons and configureStepButton, whose flag picks
    // next (true) or previous (false).
    struct Comp : kvb::PresetsComp
    {
        using kvb::PresetsComp::PresetsComp;
        void addButtons()
        {
            prevButton = std::make_unique<juce::TextButton>();
            nextButton = std::make_unique<juce::TextButton>();
            configureStepButton (*prevButton, false);
            configureStepButton (*nextButton, true);
        }
    } comp (manager);
    comp.addButtons();
    EXPECT_EQ (comp.getNextButton()->getTooltip(), "Go to next preset");
    EXPECT_FALSE (comp.getPrevButton()->getWantsKeyboardFocus());

    // At 200 px: prev 0 to 20, next 180 to 200, and the box between with 2 px gaps, 22 to 178,
    // width 156. At 30 px next only gets the 10 px left after prev, and the box would be 30 − 20 −
    // 2 − 2 − 20 = −14 wide, so its width is held at 0.
    struct Case { int width; juce::Rectangle<int> prev, next, box; };
    const Case cases[] = {
        { 200, { 0, 0, 20, 24 }, { 180, 0, 20, 24 }, { 22, 0, 156, 24 } },
        { 30, { 0, 0, 20, 24 }, { 20, 0, 10, 24 }, { 22, 0, 0, 24 } },
    };
    for (const auto& c : cases)
    {
        comp.setSize (c.width, 24);
        EXPECT_EQ (comp.getPrevButton()->getBounds(), c.prev) << c.width;
        EXPECT_EQ (comp.getNextButton()->getBounds(), c.next) << c.width;
        EXPECT_EQ (comp.getComboBox().getBounds(), c.box) << c.width;
        // The name editor takes the combo box's place and so shares its bounds.
        EXPECT_EQ (comp.getNameEditor().getBounds(), c.box);
    }
}

TEST_F (PresetsCompTest, ATypedNameBecomesOneFileInThePresetFolder)
{
    struct Case { const char* typed; const char* file; };
    // Path separators and dots do not survive into the file name: "../../escape" stays in the
    // folder as escape.kv_preset, and "sub/dir\name" becomes a single file. Only dots and spaces,
    // or nothing at all, writes no file.
    const Case cases[] = {
        { "Plain", "Plain.kv_preset" },
        { "../../escape", "escape.kv_preset" },
        { "sub/dir\\name", "subdirname.kv_preset" },
        { " . ", nullptr },
        { "", nullptr },
    };
    kvb::PresetsComp comp (manager);
    for (const auto& c : cases)
    {
        comp.showNameEditor();
        // Each time the editor opens it holds the default "MyPreset", whatever was typed before.
        EXPECT_EQ (comp.getNameEditor().getText(), "MyPreset");
        comp.getNameEditor().setText (c.typed);
        // Committing hides the editor whether or not a file was written.
        comp.commitNameEditor();
        EXPECT_FALSE (comp.getNameEditor().isVisible());
        if (c.file != nullptr)
        {
            EXPECT_TRUE (temp.folder.getChildFile (c.file).existsAsFile()) << c.typed;
        }
    }
    // A recursive search finds exactly the three valid names' files: no subfolder was made, and
    // the blank cases wrote nothing.
    const auto written = temp.folder.findChildFiles (juce::File::findFiles, true);
    EXPECT_EQ (written.size(), 3) << "nothing else written, nothing outside";
    EXPECT_FALSE (temp.folder.getParentDirectory().getChildFile ("escape.kv_preset").exists());
}

TEST_F (PresetsCompTest, ResetReloadsAndACopiedPresetLoadsAsTheLoosePreset)
{
    manager.loadPreset (manager.addPreset (makePreset ("Base", "Korvane", 7)));
    kvb::PresetsComp comp (manager);

    // Editing the sound tree directly makes the state differ from the loaded preset.
    manager.sound.setProperty ("level", 99, nullptr);
    // Reset reloads the current preset, bringing level back to its stored 7.
    choose (comp, "Reset");
    EXPECT_EQ (manager.level(), 7);

    // The text "Copy Current Preset" puts on the clipboard, handed to what "Paste Preset" does
    // with the clipboard's text (the clipboard itself needs a display).
    const auto copied = manager.getCurrentPreset()->toXml()->toString();
    // Loading another preset first shows it is the paste, not earlier state, that brings Base
    // back.
    manager.loadPreset (manager.addPreset (makePreset ("Other", "Korvane", 3)));
    comp.pastePreset (copied);
    // The pasted preset is held as the manager's loose preset and becomes current with its level
    // of 7.
    ASSERT_NE (manager.getLoosePreset(), nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->name, "Base");
    EXPECT_EQ (manager.level(), 7);
}

// The clipboard's text may come from a program that writes another encoding (an older system's
// Latin-1): a pasted preset whose name holds such bytes loads and shows its Latin-1 characters.
TEST_F (PresetsCompTest, APastedPresetNamedInAnotherEncodingLoadsUnderAReadableName)
{
    manager.loadPreset (manager.addPreset (makePreset ("Base", "Korvane", 1)));
    kvb::PresetsComp comp (manager);
    // Each row raises the level by one, so each paste is told apart by the level it sets.
    int level = 10;
    for (const auto& row : foreignText::rows())
    {
        SCOPED_TRACE (row.name);
        ++level;
        const auto pasted = makePreset ("Pasted " + juce::String (level), "Someone", level);
        // Preset text whose name is the row's raw bytes.
        const auto text = foreignPresetFiles::textWithName (*pasted.toXml(), row.bytes);
        // As JUCE reads the clipboard's UTF-8 text: the bytes as they came.
        comp.pastePreset (juce::String::fromUTF8 (text.data(), (int) text.size()));
        EXPECT_EQ (manager.level(), level);
        ASSERT_NE (manager.getCurrentPreset(), nullptr);
        // Both the preset's name and the name the component shows must equal the row's readable
        // form.
        EXPECT_EQ (manager.getCurrentPreset()->name.toStdString(), row.readable);
        EXPECT_EQ (comp.makeDisplayedName().toStdString(), row.readable);
    }
}

TEST_F (PresetsCompTest, AMenuEntryLoadsAsOneUndoStep)
{
    manager.loadPreset (manager.addPreset (makePreset ("One", "Korvane", 1)));
    manager.addPreset (makePreset ("Two", "Korvane", 2));
    kvb::PresetsComp comp (manager);
    comp.presetListChanged();

    const auto* entry = findMenuItem (*comp.getComboBox().getRootMenu(), "Two");
    ASSERT_NE (entry, nullptr);
    // The action is copied out of the menu item and run on its own, apart from the menu it came
    // from.
    auto action = entry->action;
    action();
    EXPECT_EQ (manager.level(), 2);
    // One undo restores both the level and the preset name, so the whole load was one step.
    processor.undo.undo();
    EXPECT_EQ (manager.level(), 1) << "one undo step";
    EXPECT_EQ (manager.getCurrentPreset()->name, "One");
}
