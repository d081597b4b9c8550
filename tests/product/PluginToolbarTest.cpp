/*
 * Tests the plugin toolbar of the editor opened by EditorFixture. It covers the scale menu's items
 * and which of them are enabled and ticked, the pixel layout of the buttons in the full and
 * compact views, clamping when the bar is too small, and the painted background. It also covers
 * the undo, redo and view-switch buttons. These actions are posted rather than run inside the
 * click, so the tests pump the message queue to see them land, and destroy the editor before
 * pumping to check that a posted action whose editor is gone does nothing. The tick and apply
 * checks show that scale menu ids 1 to 4 stand for 0.75, 1.0, 1.25 and 1.5.
 */
#include "product/EditorFixture.h"

#include "framework/editor/PluginToolbar.h"
#include "framework/resources/Themes.h"
#include "plugin_base/presets/PresetManager.h"

using PluginToolbarTest = EditorFixture;

namespace
{
/** The ticked items' ids of a menu. */
juce::Array<int> tickedItems (const juce::PopupMenu& menu)
{
    juce::Array<int> ids;
    // Walks only the menu's own items. In a scale menu the single tick identifies the scale the
    // menu was built for.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ids.add (it.getItem().itemID);
    return ids;
}
} // namespace

TEST (PluginToolbarScaleMenu, ScalesWhoseWindowWouldLeaveTheScreenAreShownDisabled)
{
    // The compact view is 1330 x 334 unscaled: 150 % is 1995 pixels wide.
    const juce::Rectangle<int> compact (0, 0, 1330, 334);
    struct Case
    {
        juce::Rectangle<int> area;
        float largest;
    };
    // Each case pairs a screen area with the largest offered scale whose window fits it. At 1.25
    // the view is 1662.5 x 417.5, which fits 1920 x 1050, while 1.5 does not. An area of exactly
    // 1330 x 334 takes 1.0, and at 1200 x 800 only 0.75 fits (997.5 wide). 800 x 600 still gets
    // 0.75, the smallest scale, even though 997.5 pixels do not fit.
    for (const auto& c : { Case { { 0, 0, 1920, 1050 }, 1.25f }, Case { { 0, 0, 2560, 1400 }, 1.5f },
                           Case { { 0, 0, 1330, 334 }, 1.0f }, Case { { 0, 0, 1200, 800 }, 0.75f },
                           Case { { 0, 0, 800, 600 }, 0.75f } })
        EXPECT_FLOAT_EQ (cmn::PluginEditor::largestScaleFitting (compact, c.area), c.largest) << c.area.toString();

    juce::Array<int> enabled;
    // The menu is built for scale 1.0 with 1.25 as the largest fitting scale. Ids 1 to 3 (up to
    // 1.25) are enabled, and id 4 (1.5) stays in the menu but disabled. The tick sits on id 2, the
    // current 1.0.
    const auto menu = cmn::PluginToolbar::createScaleMenu (1.0f, 1.25f);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isEnabled)
            enabled.add (it.getItem().itemID);
    EXPECT_EQ (enabled, (juce::Array<int> { 1, 2, 3 })) << "150 % offered, but disabled";
    EXPECT_EQ (tickedItems (cmn::PluginToolbar::createScaleMenu (1.0f, 1.25f)), juce::Array<int> { 2 });
}

TEST_F (PluginToolbarTest, LayoutFigures)
{
    auto editor = open();
    // A 1200-wide editor gives the toolbar 1090 pixels starting at x 15; every figure below
    // depends on that width.
    editor->setSize (1200, 600);
    auto& bar = *editor->getToolbar();
    ASSERT_EQ (bar.getBounds(), juce::Rectangle<int> (15, 0, 1090, 32));

    EXPECT_EQ (bar.getPresetsComp().getBounds(), juce::Rectangle<int> (315, 2, 460, 28));
    EXPECT_EQ (bar.getMainMenuButton().getBounds(), juce::Rectangle<int> (0, 0, 37, 32));
    struct Slot { cmn::MainToolbarButton& button; int x; };
    // Buttons are 37 wide and start every 46 pixels from x 65. The two sync buttons share x 249
    // because only one of them is shown at a time, as UndoIsPostedAndSafeAfterDeletion checks.
    const Slot left[] = { { bar.getUndoButton(), 65 }, { bar.getRedoButton(), 111 }, { bar.getStateAButton(), 157 },
                          { bar.getStateBButton(), 203 }, { bar.getSyncAToBButton(), 249 }, { bar.getSyncBToAButton(), 249 } };
    for (const auto& s : left)
        EXPECT_EQ (s.button.getBounds(), juce::Rectangle<int> (s.x, 0, 37, 32)) << s.button.getButtonText();

    // In the full view only the compact-view switch is shown, at x 941, and the scale button is
    // hidden.
    EXPECT_EQ (bar.getCompactViewButton().getX(), 941);
    EXPECT_TRUE (bar.getCompactViewButton().isVisible());
    EXPECT_FALSE (bar.getNormalViewButton().isVisible());
    EXPECT_FALSE (bar.getScaleButton().isVisible());

    // The compact view shows the scale button at the right end; the switch moves one slot left.
    editor->setViewMode (true);
    bar.setBounds (0, 0, 1090, 32);
    EXPECT_TRUE (bar.getScaleButton().isVisible());
    EXPECT_EQ (bar.getScaleButton().getX(), 941);
    EXPECT_EQ (bar.getNormalViewButton().getX(), 941 - 46);
    EXPECT_TRUE (bar.getNormalViewButton().isVisible());
    EXPECT_FALSE (bar.getCompactViewButton().isVisible());
}

TEST_F (PluginToolbarTest, NarrowToolbarNeverGoesNegative)
{
    auto editor = open();
    auto& bar = *editor->getToolbar();
    // The widths run from zero up to sizes where the preset bar gets room. At no width may any
    // child end up with a negative width or height.
    for (int w : { 0, 1, 20, 46, 100, 300, 500 })
    {
        bar.setSize (w, 32);
        EXPECT_GE (bar.getPresetsComp().getWidth(), 0) << w;
        for (auto* c : bar.getChildren())
        {
            EXPECT_GE (c->getWidth(), 0) << w;
            EXPECT_GE (c->getHeight(), 0) << w;
        }
    }
    bar.setSize (100, 32);
    // At 100 pixels wide the buttons take all the room, which leaves the preset bar nothing.
    EXPECT_EQ (bar.getPresetsComp().getWidth(), 0);
    // The preset bar sits 2 pixels in from the top and bottom (y 2, height 28 out of 32). A
    // 2-pixel-high toolbar would leave it -2, which is kept at 0.
    bar.setSize (500, 2);
    EXPECT_EQ (bar.getPresetsComp().getHeight(), 0);
}

TEST_F (PluginToolbarTest, PaintsItsBackgroundAndBottomLine)
{
    auto editor = open();
    auto& bar = *editor->getToolbar();
    // Renders the toolbar to an image so single pixels can be compared with the theme's colours;
    // the bottom pixel row is the outline.
    const auto image = paint (bar);
    // The preset bar fills the middle; its step button's edge shows the background.
    EXPECT_EQ (image.getPixelAt (bar.getPresetsComp().getX() + 1, 10), bar.findColour (cmn::ColourKeys::toolbarBackground));
    EXPECT_EQ (image.getPixelAt (bar.getWidth() / 2, bar.getHeight() - 1), bar.findColour (cmn::ColourKeys::outline));
}

TEST_F (PluginToolbarTest, UndoIsPostedAndSafeAfterDeletion)
{
    auto& undo = processor->getUndoManager();
    auto* presets = processor->getPresetManager();
    ASSERT_NE (presets, nullptr);
    // The processor starts on slot A (false). The B button switches to slot B (true) at once and
    // records an undoable step.
    ASSERT_FALSE (presets->currentABSlot());

    auto editor = open();
    auto& bar = *editor->getToolbar();

    bar.getStateBButton().onClick();
    ASSERT_TRUE (presets->currentABSlot());
    ASSERT_TRUE (undo.canUndo());
    EXPECT_TRUE (bar.getStateBButton().getToggleState());
    EXPECT_TRUE (bar.getUndoButton().isEnabled());
    // While slot B is active only the B-to-A sync button is shown, in the place both sync buttons
    // share.
    EXPECT_TRUE (bar.getSyncBToAButton().isVisible());
    EXPECT_FALSE (bar.getSyncAToBButton().isVisible());

    // Undo runs after the click has returned; the A/B buttons follow the undone switch.
    bar.getUndoButton().onClick();
    EXPECT_TRUE (presets->currentABSlot()) << "not inside the click";
    pump();
    EXPECT_FALSE (presets->currentABSlot());
    EXPECT_TRUE (bar.getStateAButton().getToggleState());
    EXPECT_FALSE (bar.getStateBButton().getToggleState());
    EXPECT_TRUE (bar.getSyncAToBButton().isVisible());
    EXPECT_TRUE (bar.getRedoButton().isEnabled());

    // A posted redo whose editor is gone does nothing.
    bar.getRedoButton().onClick();
    editor.reset();
    pump();
    EXPECT_FALSE (presets->currentABSlot());
    EXPECT_TRUE (undo.canRedo());
}

TEST_F (PluginToolbarTest, ClickOnTheCurrentStateDoesNothing)
{
    auto editor = open();
    auto& bar = *editor->getToolbar();
    // Counts the actions in the open transaction, so any recorded step, even one that changes
    // nothing, would show up.
    const int before = processor->getUndoManager().getNumActionsInCurrentTransaction();
    bar.getStateAButton().onClick();
    EXPECT_FALSE (processor->getPresetManager()->currentABSlot());
    EXPECT_EQ (processor->getUndoManager().getNumActionsInCurrentTransaction(), before);
}

TEST_F (PluginToolbarTest, ViewSwitchIsPostedAndSafeAfterDeletion)
{
    auto editor = open();
    // The switch takes effect only when the posted message runs.
    editor->getToolbar()->getCompactViewButton().onClick();
    EXPECT_FALSE (editor->isCompactView());
    pump();
    EXPECT_TRUE (editor->isCompactView());

    // The switch back to the normal view is posted, and the editor is destroyed before it runs.
    // The processor therefore stays in view mode 1, the compact one.
    editor->getToolbar()->getNormalViewButton().onClick();
    editor.reset();
    pump();
    EXPECT_EQ (processor->getViewMode(), 1);
}

TEST_F (PluginToolbarTest, ScaleMenuTicksItsOwnEditorsScale)
{
    // Two editors on two processors: `a` in the compact view at 1.5, and `b` at 0.75. Each menu
    // must take its tick from its own editor's scale.
    auto a = open();
    a->setViewMode (true);
    a->setViewScale (1.5f);

    GrindstoneProcessor other;
    other.setViewMode (1);
    other.setViewScale (0.75f);
    auto b = open (other);
    ASSERT_TRUE (b->isCompactView());

    EXPECT_EQ (tickedItems (cmn::PluginToolbar::createScaleMenu (a->getViewScaleInEffect())), juce::Array<int> { 4 });
    EXPECT_EQ (tickedItems (cmn::PluginToolbar::createScaleMenu (b->getViewScaleInEffect())), juce::Array<int> { 1 });
    EXPECT_FLOAT_EQ (a->getViewScaleInEffect(), 1.5f) << "B's scale is B's alone";

    struct Case { int result; float expect; };
    // Results 0, 5 and -1 fall outside ids 1 to 4 and leave the scale unchanged, while 4, 2 and 3
    // set 1.5, 1.0 and 1.25. Each change must appear both in the scale in effect and in the
    // editor's transform, whose mat00 is the x scale.
    const Case cases[] = { { 0, 1.5f }, { 5, 1.5f }, { -1, 1.5f }, { 4, 1.5f }, { 2, 1.0f }, { 3, 1.25f } };
    for (const auto& c : cases)
    {
        a->getToolbar()->applyScaleMenuResult (c.result, a->getViewScaleInEffect());
        EXPECT_FLOAT_EQ (a->getViewScaleInEffect(), c.expect) << c.result;
        EXPECT_FLOAT_EQ (a->getTransform().mat00, c.expect) << c.result;
    }
    // Applying menu results to `a` never touches `b`, neither its scale nor its transform.
    EXPECT_FLOAT_EQ (b->getViewScaleInEffect(), 0.75f);
    EXPECT_FLOAT_EQ (b->getTransform().mat00, 0.75f);
    // Runs anything the scale changes posted while both editors still exist.
    pump();
}

TEST_F (PluginToolbarTest, TooltipsAndGlyphs)
{
    auto editor = open();
    auto& bar = *editor->getToolbar();
    // Each button's text is a single glyph. The two sync buttons draw theirs at 2.0 and every
    // other button at 1.5.
    struct Case { cmn::MainToolbarButton& b; const char* glyph; const char* tip; float scale; };
    const Case cases[] = {
        { bar.getMainMenuButton(), "!", "Main menu", 1.5f },
        { bar.getUndoButton(), "6", "Undo", 1.5f },
        { bar.getRedoButton(), "7", "Redo", 1.5f },
        { bar.getStateAButton(), "R", "Switch between two plug-in states", 1.5f },
        { bar.getStateBButton(), "T", "Switch between two plug-in states", 1.5f },
        { bar.getSyncAToBButton(), "S", "Sync settings between two plug-in states", 2.0f },
        { bar.getSyncBToAButton(), "U", "Sync settings between two plug-in states", 2.0f },
        { bar.getCompactViewButton(), "c", "Switching to compact view", 1.5f },
        { bar.getNormalViewButton(), "d", "Switching to normal view", 1.5f },
        { bar.getScaleButton(), "e", "Set scale factor", 1.5f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.b.getButtonText(), c.glyph);
        EXPECT_EQ (c.b.getTooltip(), c.tip) << c.glyph;
        EXPECT_FLOAT_EQ (c.b.glyphScale, c.scale) << c.glyph;
    }
    // The input-muted button exists in this toolbar but is hidden.
    EXPECT_FALSE (bar.getInputMutedButton().isVisible());
}
