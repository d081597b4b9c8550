#include <gtest/gtest.h>

#include "framework/controls/ParamRotaryKnob.h"
#include "framework/panels/PluginControlPanelFrame.h"
#include "framework/editor/PluginToolbar.h"
#include "pedalboard/presets/PresetActionToolbar.h"
#include "pedalboard/presets/PresetsComp.h"
#include "FocusedEditorWindow.h"
#include "support/Screenshots.h"

namespace
{
/** The product's editor in a focused window, with its preset bar. */
struct PresetBarWindowTest : FocusedEditorWindow
{
    gsc::PresetsComp* bar = nullptr;

    void SetUp() override
    {
        FocusedEditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        bar = dynamic_cast<gsc::PresetsComp*> (&editor->getToolbar()->getPresetsComp());
        ASSERT_NE (bar, nullptr);
    }

    /** A window's frame in the editor's own coordinates. */
    juce::Rectangle<int> inEditor (juce::Component& c) { return editor->getLocalArea (c.getParentComponent(), c.getBounds()); }

    bool press (const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress (key); }
};
} // namespace

TEST_F (PresetBarWindowTest, ThePopupShowsTheActionRow)
{
    bar->getComboBox().showPopup();
    auto* row = bar->getActionToolbar();
    ASSERT_TRUE (pumpMessagesUntil ([row] { return row->isShowing(); }, 10000));
    EXPECT_TRUE (row->saveAsButton->isShowing());
    EXPECT_GT (row->getWidth(), 4 * 32);
    pumpMessagesUntil ([] { return false; }, 200);
    if (auto* menuWindow = row->getTopLevelComponent())
        screenshots::writeScaled (*menuWindow, "preset_menu");

    // The menu's first real entry follows the row, the factory presets' submenu.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([row] { return ! row->isShowing(); }, 10000));
}

// The row's buttons sit inside the open menu, whose own click handling must neither run the
// action a second time nor leave the menu open over what the action shows.
TEST_F (PresetBarWindowTest, AClickOnTheMenusRowRunsItsActionOnceAndClosesTheMenu)
{
    struct Loads : kvb::PresetManager::Listener
    {
        int count = 0;
        void presetLoaded() override { ++count; }
    } loads;
    auto* manager = processor->getPresetManager();
    // The user folder's listing from the shared index first: its arrival would replace the list
    // under the open menu.
    manager->rescanPresets (manager->getUserPresetFolder());
    pumpMessagesUntil ([] { return false; }, 100);
    manager->loadPresetAt (1);

    bar->getComboBox().showPopup();
    auto* row = bar->getActionToolbar();
    ASSERT_TRUE (pumpMessagesUntil ([row] { return row->isShowing(); }, 10000));
    // The menu ignores a release that comes within its first quarter second.
    pumpMessagesUntil ([] { return false; }, 300);

    manager->addListener (&loads);
    clickOn (*row->resetButton);
    EXPECT_TRUE (pumpMessagesUntil ([&loads] { return loads.count > 0; }, 10000)) << "the click ran nothing";
    EXPECT_TRUE (pumpMessagesUntil ([this, row] { return ! row->isShowing() && ! bar->getComboBox().isPopupActive(); }, 10000))
        << "the menu stayed open";
    pumpMessagesUntil ([] { return false; }, 300);
    manager->removeListener (&loads);
    EXPECT_EQ (loads.count, 1);
    EXPECT_EQ (manager->getCurrentPresetPosition(), 1) << "the reset reloads the current preset";
}

TEST_F (PresetBarWindowTest, SaveAsOpensTheFormWithTheNameFieldFocused)
{
    bar->getActionToolbar()->saveAsButton->triggerClick();
    auto& form = bar->saveWindow.getContent();
    ASSERT_TRUE (pumpMessagesUntil ([&form] { return form.nameEditor.hasKeyboardFocus (false); }, 10000));
    EXPECT_EQ (form.getName(), "Preset Saving");
    EXPECT_TRUE (bar->saveWindow.getOverlay()->isShowing());

    // The window coming to the front leaves the keys with the field being typed in. Past the
    // editor's own delayed grab, and with the field focused again: under Xvfb a focus event of
    // the window's first showing may come late and hand the focus to the editor meanwhile.
    pumpMessagesUntil ([] { return false; }, cmn::PluginControlPanelFrame::focusDelayMs + 200);
    form.nameEditor.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&form] { return form.nameEditor.hasKeyboardFocus (false); }, 10000));
    editor->getPeer()->handleBroughtToFront();
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_TRUE (form.nameEditor.hasKeyboardFocus (false));
}

TEST_F (PresetBarWindowTest, ArrowKeysStepPresetsAndPassOnWithAModifier)
{
    processor->getPresetManager()->loadPresetAt (0);
    bar->getComboBox().grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return bar->getComboBox().hasKeyboardFocus (false); }, 10000));

    const auto first = processor->getPresetManager()->getCurrentPresetPosition();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor->getPresetManager()->getCurrentPresetPosition(), first + 1);
    press (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (processor->getPresetManager()->getCurrentPresetPosition(), first);

    press (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (processor->getPresetManager()->getCurrentPresetPosition(), first) << "with shift the key goes on";
}

TEST_F (PresetBarWindowTest, WindowsStayInsideTheEditorAtEveryScale)
{
    for (const float scale : { 0.75f, 1.5f })
    {
        editor->setScaleFactor (scale);
        pumpMessagesUntil ([] { return false; }, 50);
        bar->getActionToolbar()->searchButton->triggerClick();
        bar->getActionToolbar()->saveAsButton->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return bar->saveWindow.isShowing() && bar->searchWindow.isShowing(); }, 10000));
        const auto area = editor->getLocalBounds();
        EXPECT_TRUE (area.contains (inEditor (bar->saveWindow))) << scale << " " << inEditor (bar->saveWindow).toString();
        EXPECT_TRUE (area.contains (inEditor (bar->searchWindow))) << scale << " " << inEditor (bar->searchWindow).toString();
        bar->saveWindow.setVisible (false);
        bar->searchWindow.setVisible (false);
    }
}

namespace
{
/** A query that finds at least two presets: the first word of the first preset's name. */
juce::String queryFindingPresets (const kvb::PresetManager& manager)
{
    for (const auto& [key, preset] : manager.getPresets())
        if (auto word = preset.name.upToFirstOccurrenceOf (" ", false, false).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"); word.length() >= 3)
            return word.substring (0, 3).toLowerCase();
    return {};
}
} // namespace

// The search takes the keyboard as it opens, from the menu's row and from its button alike:
// typed letters filter; Down and Up walk the results, Return loads the selected one and Escape
// closes the window.
TEST_F (PresetBarWindowTest, TheSearchFieldHasTheKeysOnOpeningAndTheKeysWalkLoadAndClose)
{
    auto* manager = processor->getPresetManager();
    manager->rescanPresets (manager->getUserPresetFolder());
    pumpMessagesUntil ([] { return false; }, 100);
    const auto query = queryFindingPresets (*manager);
    ASSERT_TRUE (query.isNotEmpty());
    auto& search = bar->searchWindow.getContent();
    auto& field = search.getSearchField();

    struct Opening
    {
        const char* how;
        std::function<void()> open;
    };
    const Opening openings[] {
        { "the menu's magnifier",
          [&]
          {
              bar->getComboBox().showPopup();
              auto* row = bar->getActionToolbar();
              ASSERT_TRUE (pumpMessagesUntil ([row] { return row->isShowing(); }, 10000));
              pumpMessagesUntil ([] { return false; }, 300); // the menu ignores an early release
              clickOn (*row->searchButton);
          } },
        { "the magnifier pressed", [&] { bar->getActionToolbar()->searchButton->triggerClick(); } },
    };
    for (const auto& opening : openings)
    {
        SCOPED_TRACE (opening.how);
        // Focus first on the editor, as after a click on a knob.
        editor->grabKeyboardFocus();
        opening.open();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return bar->searchWindow.isShowing(); }, 10000));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 10000)) << "the field has no keys";
        pumpMessagesUntil ([] { return false; }, 300);
        EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the field lost the keys after the opening";

        for (auto c : query)
            press (juce::KeyPress (c, 0, c));
        EXPECT_EQ (field.getText(), query);
        // The field tells of its change through a message.
        pumpMessagesUntil ([&] { return search.getModel()->getNumRows() > 0; }, 5000);
        const int rows = search.getModel()->getNumRows();
        ASSERT_GT (rows, 0) << "\"" << query << "\" found nothing";
        EXPECT_EQ (search.getFoundLabel().getText(), "Found: " + juce::String (rows) + " preset(s)");

        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_EQ (search.getResultList().getSelectedRow(), 0);
        press (juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (search.getResultList().getSelectedRow(), juce::jmin (1, rows - 1));
        press (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (search.getResultList().getSelectedRow(), 0);
        press (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (search.getResultList().getSelectedRow(), 0) << "Up stops at the first row";
        EXPECT_TRUE (field.hasKeyboardFocus (false)) << "typing goes on in the field";

        // Another preset first, so that the load shows.
        const auto* wanted = search.getModel()->resolve (0);
        ASSERT_NE (wanted, nullptr);
        manager->loadPresetAt (manager->getCurrentPresetPosition() == 0 ? 1 : 0);
        ASSERT_NE (manager->getCurrentPreset()->uid, wanted->uid);
        press (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return manager->getCurrentPreset() != nullptr && manager->getCurrentPreset()->uid == wanted->uid; }, 10000))
            << "Return loaded nothing";
        EXPECT_TRUE (bar->searchWindow.isShowing()) << "the window stays open after a load";

        press (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (bar->searchWindow.isShowing()) << "Escape left the window open";
        pumpMessagesUntil ([] { return false; }, 100);
    }
}

// Opening the search window asks X for the window's focus when the host held it; JUCE hears of
// it only when X reports it, after the field took the keys, and then gives the keys to the editor
// (it remembers another component from when the window last lost the focus). The field keeps
// them: on a loaded machine that report came 20-100 ms after the opening, and the typed query
// went nowhere. A click elsewhere after the opening still takes them.
TEST_F (PresetBarWindowTest, TheSearchFieldKeepsTheKeysWhenTheWindowsFocusArrivesLate)
{
    auto& field = bar->searchWindow.getContent().getSearchField();
    auto* peer = editor->getPeer();

    editor->grabKeyboardFocus();
    peer->handleFocusLoss(); // the host's window took the focus, as after a click of ours
    bar->getActionToolbar()->searchButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 10000));
    peer->handleFocusGain(); // the report of the window's own focus, late
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the window's focus took the keys from the field";
    press (juce::KeyPress ('q', 0, 'q'));
    EXPECT_EQ (field.getText(), "q");

    // A click on a knob gives the keys up, however soon.
    cmn::ParamRotaryKnob* knob = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (&c); k != nullptr && k->isShowing() && knob == nullptr)
            knob = k;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*editor);
    ASSERT_NE (knob, nullptr);
    clickOn (*knob);
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE (field.hasKeyboardFocus (false)) << "a click on a knob left the keys in the field";
}
