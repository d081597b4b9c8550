/*
 * Exercises the shared editor base, through EditorFixture and a FakePanelEditor, and the product
 * editor. The tests cover opening sizes and their clamping, when the window size is stored, the
 * compact view's fixed strip size, and the resizer chosen by wrapper type. They also cover
 * Ctrl+Up/Down collapse, stored frame positions and their clamping, per-instance view scale, theme
 * and font changes, and teardown with dialogs open. Several tests call SetUp() again inside a loop
 * to get a fresh processor for each case, and they set UI properties before open() so the opening
 * editor reads them. Editors are reset before their processor is replaced or destroyed.
 */
#include "product/EditorFixture.h"

#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/look/KvLook.h"
#include "framework/resources/Themes.h"
#include "plugin_base/state/UIState.h"

#include <limits>

using GrindstoneEditorTest = EditorFixture;

namespace
{
/** The editor's size as its host sees it: scaled by its own transform. */
juce::Rectangle<int> hostSize (const juce::Component& c)
{
    // getBoundsInParent applies the component's transform, so at scale 1.5 a 1330 x 334 editor
    // reads as 1995 x 501.
    return c.getBoundsInParent().withZeroOrigin();
}

float scaleOf (const juce::Component& c)
{
    // mat00 is the x scale of the affine transform; it equals the uniform scale only while no
    // rotation or shear is set.
    return c.getTransform().mat00;
}

/** Sets the wrapper type for one scope, as a standalone host would. */
struct ScopedWrapperType
{
    // Saves the adapter's current wrapper type before overwriting it; the destructor writes it
    // back, so later tests see the value they started with.
    explicit ScopedWrapperType (int type) : saved (cmn::IAppAdapter::getInstance()->wrapperType.load())
    {
        cmn::IAppAdapter::getInstance()->wrapperType = type;
    }
    ~ScopedWrapperType() { cmn::IAppAdapter::getInstance()->wrapperType = saved; }
    int saved;
};
} // namespace

TEST_F (GrindstoneEditorTest, OpeningSizes)
{
    // A savedW of -1 marks a case where nothing is written, so the processor's saved size stays
    // unset.
    struct Case { int savedW, savedH, expectW, expectH; const char* what; };
    // With the 1024 x 256 panel the minimum is 1024 + 120 = 1144 by 256 + 200 = 456; a saved 300 x
    // 200 is raised to that, and 20000 x 20000 is cut to 10000 x 10000.
    const Case cases[] = {
        { -1, -1, 1144, 456, "nothing saved: the minimum, panel + 120 x panel + 200" },
        { 1500, 900, 1500, 900, "a saved size returns" },
        { 300, 200, 1144, 456, "below the minimum: the minimum" },
        { 20000, 20000, 10000, 10000, "above the maximum: the maximum" },
    };
    for (const auto& c : cases)
    {
        // A fresh fixture for each case, so one case's stored size cannot carry into the next.
        SetUp();
        if (c.savedW != -1)
        {
            processor->setUIProperty ("wnd_width", c.savedW);
            processor->setUIProperty ("wnd_height", c.savedH);
        }
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.expectW) << c.what;
        EXPECT_EQ (editor->getHeight(), c.expectH) << c.what;
        // The clamped opening size is also what the processor stores, so an out-of-range saved
        // size is overwritten by the clamped one.
        EXPECT_EQ (processor->getSavedEditorSize(), std::make_pair (c.expectW, c.expectH)) << c.what;
    }

    // The product editor itself, with its 1024 x 256 control panel.
    SetUp();
    // createEditor builds the real product editor, whose opening size must equal the nothing-saved
    // minimum.
    std::unique_ptr<juce::AudioProcessorEditor> product (processor->createEditor());
    EXPECT_NE (dynamic_cast<GrindstoneEditor*> (product.get()), nullptr);
    EXPECT_EQ (product->getBounds(), juce::Rectangle<int> (0, 0, 1144, 456));
}

TEST_F (GrindstoneEditorTest, WindowSizeIsStoredOnlyForABuiltFullView)
{
    // Resizes made before initialiseView must not be stored: the saved size stays at the -1, -1
    // unset pair.
    FakePanelEditor editor (*processor);
    editor.setSize (1024, 600);
    editor.setSize (1200, 800);
    EXPECT_EQ (processor->getSavedEditorSize(), std::make_pair (-1, -1)) << "nothing before the view is built";

    // Building the view applies the 1144 x 456 minimum and stores it at once.
    editor.initialiseView();
    EXPECT_EQ (processor->getSavedEditorSize(), std::make_pair (1144, 456));
    editor.setSize (1300, 700);
    EXPECT_EQ (processor->getSavedEditorSize(), std::make_pair (1300, 700));

    // In the compact view setSize still resizes, but the stored size stays at 1300 x 700.
    editor.setViewMode (true);
    editor.setSize (1400, 400);
    EXPECT_EQ (processor->getSavedEditorSize(), std::make_pair (1300, 700)) << "the compact view stores nothing";

    // Going back to the full view restores the stored width, not the compact 1400.
    editor.setViewMode (false);
    EXPECT_EQ (editor.getBounds().getWidth(), 1300) << "the full view returns at its stored size";
}

TEST_F (GrindstoneEditorTest, CompactViewFollowsTheStrip)
{
    auto editor = open();
    editor->setViewMode (true);
    EXPECT_TRUE (editor->isCompactView());
    // The compact size is the strip's 1330 x 302 plus the 32-pixel toolbar, giving 1330 x 334, and
    // the constrainer pins the width to that value.
    EXPECT_EQ (editor->getWidth(), 1330);
    EXPECT_EQ (editor->getHeight(), 334);
    auto& limits = editor->getSizeConstrainer();
    EXPECT_EQ (limits.getMinimumWidth(), 1330);
    EXPECT_EQ (limits.getMinimumHeight(), 334);
    EXPECT_EQ (limits.getMaximumWidth(), 1330);
    EXPECT_EQ (limits.getMaximumHeight(), 1330) << "the maximum height follows the strip's width";
    // The strip sits directly under the 32-pixel toolbar; the compact view has no frame and hides
    // the corner resizer.
    EXPECT_EQ (editor->getControlPanel()->getBounds(), juce::Rectangle<int> (0, 32, 1330, 302));
    EXPECT_EQ (editor->getControlPanelFrame(), nullptr);
    EXPECT_FALSE (editor->getCornerResizer()->isVisible());
    // The editor is reset here because SetUp() below replaces the processor it refers to.
    editor.reset(); // before its processor goes

    // A missing strip counts as 0 x 0: only the toolbar's height is left.
    struct NoStripEditor : FakePanelEditor
    {
        using FakePanelEditor::FakePanelEditor;
        // Returning an empty pointer exercises the no-strip path: the editor must size itself from
        // a 0 x 0 strip rather than dereference it.
        std::unique_ptr<juce::Component> createCompactControlPanel() override { return {}; }
    };
    SetUp();
    // Mode 1 is set on the processor before open, so the editor opens straight into the compact
    // view.
    processor->setViewMode (1);
    auto bare = open<NoStripEditor>();
    EXPECT_EQ (bare->getBounds(), juce::Rectangle<int> (0, 0, 0, 32));
}

TEST_F (GrindstoneEditorTest, ResizerKindFollowsTheWrapper)
{
    {
        auto editor = open();
        ASSERT_NE (editor->getCornerResizer(), nullptr);
        EXPECT_TRUE (editor->getCornerResizer()->isVisible());
        // The corner resizer is 18 x 18, placed 17 pixels in from the bottom-right, so at 1144 x
        // 456 it starts at 1127, 439.
        EXPECT_EQ (editor->getCornerResizer()->getBounds(), juce::Rectangle<int> (1144 - 17, 456 - 17, 18, 18));
        EXPECT_EQ (editor->getBorderResizer(), nullptr);
    }
    {
        // Under wrapper type 6 the editor is expected to drop the corner resizer and use a border
        // resizer that covers its whole local bounds.
        ScopedWrapperType standalone (6);
        juce::Component window;
        auto editor = std::make_unique<FakePanelEditor> (*processor);
        window.addAndMakeVisible (*editor);
        editor->openView();
        EXPECT_EQ (editor->getCornerResizer(), nullptr);
        ASSERT_NE (editor->getBorderResizer(), nullptr);
        EXPECT_EQ (editor->getBorderResizer()->getBounds(), editor->getLocalBounds());
    }
}

TEST_F (GrindstoneEditorTest, CtrlUpAndDownCollapseAndExpandTheFrame)
{
    auto editor = open();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Each case forces the collapsed flag, then checks whether the key was consumed and the
    // resulting state. Ctrl+Up acts only when expanded and Ctrl+Down only when collapsed, while
    // keys without Ctrl, or other arrows, are ignored.
    struct Case { int key; int mods; bool collapsedBefore; bool handled; bool collapsedAfter; };
    const Case cases[] = {
        { juce::KeyPress::upKey, ctrl, false, true, true },
        { juce::KeyPress::upKey, ctrl, true, false, true },
        { juce::KeyPress::downKey, ctrl, true, true, false },
        { juce::KeyPress::downKey, ctrl, false, false, false },
        { juce::KeyPress::upKey, 0, false, false, false },
        { juce::KeyPress::leftKey, ctrl, false, false, false },
    };
    for (const auto& c : cases)
    {
        editor->collapsed = c.collapsedBefore;
        EXPECT_EQ (editor->keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.handled) << c.key;
        EXPECT_EQ (editor->collapsed, c.collapsedAfter) << c.key;
    }

    // With no frame in the compact view, the shortcut must go unhandled and leave the flag as it
    // was.
    editor->setViewMode (true);
    editor->collapsed = false;
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (ctrl), 0)))
        << "no frame in the compact view";
    EXPECT_FALSE (editor->collapsed);
}

TEST_F (GrindstoneEditorTest, AcceptsNoFileDrops)
{
    auto editor = open();
    // Both a file path and an empty list are refused.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/a.grindstone_preset" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));
}

TEST_F (GrindstoneEditorTest, FrameStaysInsideForAnyStoredPosition)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // expectLeft is compared only for cases whose x is finite or text; the others check
    // containment alone.
    struct Case { juce::var x, y; int expectLeft; const char* what; };
    // The main panel is (0, 32, 1144, 424); the 1024-wide frame centres at x = 0.5 on 60.
    const Case cases[] = {
        { nan, 0.0, 60, "NaN: the default" },
        { 1e30, 0.0, 120, "1e30: clamped to the right edge" },
        { -1e30, 0.0, 0, "-1e30: clamped to the left edge" },
        { inf, nan, 120, "infinity: the default would be centred, clamped counts" },
        { "abc", "abc", 0, "text that is no number reads as 0" },
        { 0.5, 1.0, 60, "a stored centre" },
    };
    // Each case restarts the fixture and stores raw var values, including NaN, huge and text
    // values, before the editor opens. The left edge can range over 0 to 1144 - 1024 = 120, so
    // 1e30 clamps to 120 and -1e30 to 0.
    for (const auto& c : cases)
    {
        SetUp();
        processor->setUIProperty ("ctrl.x", c.x);
        processor->setUIProperty ("ctrl.y", c.y);
        auto editor = open();
        const auto frame = editor->getControlPanelFrame()->getBounds();
        const auto area = editor->getMainPanel()->getBounds();
        EXPECT_TRUE (area.contains (frame)) << c.what << ": " << frame.toString() << " in " << area.toString();
        // For NaN and infinity, isfinite fails, so the infinity case's expected 120 is never
        // compared; only containment is checked for them.
        if (std::isfinite ((double) c.x) || c.x.isString())
            EXPECT_EQ (frame.getX(), c.expectLeft) << c.what;
    }
}

TEST_F (GrindstoneEditorTest, DraggedPositionIsStoredAsProportions)
{
    auto editor = open();
    // The cases are built from the main panel's screen bounds, so every position is given in
    // screen coordinates.
    const auto panel = editor->getMainPanel()->getScreenBounds();
    struct Case { juce::Point<int> screen; float x, y; };
    const Case cases[] = {
        { panel.getCentre(), 0.5f, 0.5f },
        { panel.getTopLeft() - juce::Point<int> (5000, 5000), 0.0f, 0.0f },
        { panel.getBottomRight() + juce::Point<int> (5000, 5000), 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A point at the panel's centre stores 0.5, 0.5, and points 5000 pixels past either corner
        // store 0 or 1. The frame stays inside the panel in every case.
        editor->setControlPanelPosition (c.screen);
        auto* ui = processor->getUIState();
        EXPECT_NEAR (ui->getFloat ("ctrl.x", -1.0f), c.x, 0.01f);
        EXPECT_NEAR (ui->getFloat ("ctrl.y", -1.0f), c.y, 0.01f);
        EXPECT_TRUE (editor->getMainPanel()->getBounds().contains (editor->getControlPanelFrame()->getBounds()));
    }

    // The compact view has no frame position to store.
    editor->setViewMode (true);
    // 0.25 is stored first so the check can show the compact-view call left it untouched.
    processor->setUIProperty ("ctrl.x", 0.25);
    editor->setControlPanelPosition (panel.getCentre());
    EXPECT_FLOAT_EQ (processor->getUIState()->getFloat ("ctrl.x", -1.0f), 0.25f);
}

TEST_F (GrindstoneEditorTest, EachEditorKeepsItsOwnScale)
{
    auto a = open();
    a->setViewMode (true);
    // setViewScale takes effect here only because the editor is in the compact view.
    a->setViewScale (1.5f);
    EXPECT_FLOAT_EQ (scaleOf (*a), 1.5f);
    // pump() runs posted messages, so the refit after the scale change has happened before the
    // size is measured.
    pump();
    EXPECT_EQ (hostSize (*a), juce::Rectangle<int> (0, 0, 1995, 501));

    // A second instance opening in the full view leaves the first one's scale alone.
    GrindstoneProcessor other;
    other.setViewMode (0);
    // A second processor and editor opened in the full view; its scale must not be shared with the
    // first editor.
    auto b = open (other);
    EXPECT_FALSE (b->isCompactView());
    EXPECT_FLOAT_EQ (scaleOf (*b), 1.0f);
    EXPECT_FLOAT_EQ (scaleOf (*a), 1.5f);
    EXPECT_FLOAT_EQ (a->getViewScaleInEffect(), 1.5f);
    EXPECT_FLOAT_EQ (b->getViewScaleInEffect(), 1.0f);

    // Host factor x view scale.
    a->setScaleFactor (2.0f);
    EXPECT_FLOAT_EQ (scaleOf (*a), 3.0f);
    EXPECT_FLOAT_EQ (a->getTotalScale(), 3.0f);
    b->setScaleFactor (2.0f);
    EXPECT_FLOAT_EQ (scaleOf (*b), 2.0f);

    // A nonsense host factor counts as 1.
    a->setScaleFactor (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (scaleOf (*a), 1.5f);
}

TEST_F (GrindstoneEditorTest, SettingTheSameScaleAgainDoesNothing)
{
    auto editor = open();
    editor->setViewScale (1.5f);
    EXPECT_FLOAT_EQ (scaleOf (*editor), 1.0f) << "the full view ignores a scale";

    editor->setViewMode (true);
    editor->setViewScale (1.25f);
    pump();
    const auto size = editor->getBounds();
    editor->setSize (1400, 400); // a refit would restore the strip's size
    // Repeating 1.25 must not post a refit, so the manual 1400 x 400 size survives the pump.
    editor->setViewScale (1.25f);
    pump();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (size.getX(), size.getY(), 1400, 400)) << "no refit was posted";
    EXPECT_FLOAT_EQ (scaleOf (*editor), 1.25f);
}

TEST_F (GrindstoneEditorTest, RefitIsPostedAndSafeAfterDeletion)
{
    auto editor = open();
    editor->setViewMode (true);
    editor->setViewScale (0.75f);
    // The editor is destroyed while its refit is still posted, and the pump must then run without
    // touching it.
    editor.reset();
    pump();
    // Reaching this line without a crash is the whole check.
    SUCCEED();
}

TEST_F (GrindstoneEditorTest, UnknownThemeIsReplacedAndSaved)
{
    // An unknown theme name must be replaced by the first built-in theme, both in the live
    // settings and in the settings file on disk.
    settings->setValue ("theme_name", "No Such Theme");
    auto editor = open();
    EXPECT_EQ (settings->getString ("theme_name"), cmn::getBuiltInThemeNames()[0]);
    const auto onDisk = juce::XmlDocument::parse (cmn::SettingsFile::getSettingsFileLocation());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getStringAttribute ("theme_name"), cmn::getBuiltInThemeNames()[0]);
}

TEST_F (GrindstoneEditorTest, ThemeChangeRepaintsTheToolbar)
{
    settings->setValue ("theme_name", "Default");
    auto editor = open();
    auto& toolbar = *editor->getToolbar();
    // The preset bar fills the middle; its step button's edge shows the background.
    const int x = toolbar.getPresetsComp().getX() + 1;
    // Samples pixel row 5 just right of the preset bar's left edge, a spot the test expects to
    // show the toolbar background.
    const auto before = paint (toolbar).getPixelAt (x, 5);

    // Changing the setting alone, with no editor call, must switch the current theme and make the
    // toolbar paint with the new background.
    settings->setValue ("theme_name", "Light");
    EXPECT_EQ (cmn::getCurrentThemeName(), "Light");
    const auto after = paint (toolbar).getPixelAt (x, 5);
    EXPECT_NE (before, after);
    EXPECT_EQ (after, toolbar.findColour (cmn::ColourKeys::toolbarBackground));

    // Sets the default theme back so later tests start from it.
    settings->setValue ("theme_name", "Default");
}

TEST_F (GrindstoneEditorTest, DefaultFontChangeIsApplied)
{
    settings->setValue ("default_font", "");
    auto editor = open();
    const auto before = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f))->getName();

    // The default look-and-feel's typeface must change after the setting changes; the setting is
    // cleared before the checks, so a failed check does not leave it set.
    settings->setValue ("default_font", "DejaVu Serif");
    const auto after = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f))->getName();
    settings->setValue ("default_font", "");
    EXPECT_NE (before, after);
    EXPECT_EQ (cmn::getCurrentThemeName(), settings->getString ("theme_name")) << "the theme stays";
}

TEST_F (GrindstoneEditorTest, EditorThenProcessorGoWithDialogsOpenAndAnotherInstanceKeepsItsOwn)
{
    GrindstoneProcessor other;
    auto otherEditor = open (other);
    // This message box belongs to the other instance and must survive this editor's teardown while
    // staying modal.
    cmn::FullClientDialog::showMessage (otherEditor.get(), "Stays");

    auto editor = open();
    int calls = 0, deletions = 0;
    // Counts completions and destructions of the callback separately, so being deleted can be told
    // apart from being called.
    struct Callback : juce::ModalComponentManager::Callback
    {
        Callback (int& c, int& d) : calls (c), deletions (d) {}
        ~Callback() override { ++deletions; }
        void modalStateFinished (int) override { ++calls; }
        int &calls, &deletions;
    };
    cmn::FullClientDialog::showOkCancel (editor.get(), "Apply?", new Callback (calls, deletions), "Apply");
    // "About..." from the menu, as a user opens it.
    editor->getMenuItems()[1].action();
    auto content = std::make_unique<juce::Component>();
    content->setSize (100, 80);
    // A SafePointer becomes null when its dialog is deleted, which is how the test sees that the
    // dialog went with the editor.
    juce::Component::SafePointer<cmn::Dialog> plainDialog (new cmn::Dialog (*editor, std::move (content), true));

    // Resetting the editor must delete its dialogs and their callbacks without calling
    // modalStateFinished, so calls stays 0 even after the processor goes and messages are pumped.
    editor.reset();
    EXPECT_EQ (deletions, 1) << "the box's callback went with the editor";
    EXPECT_EQ (plainDialog, nullptr);
    processor.reset();
    pump (100);
    EXPECT_EQ (calls, 0);

    auto* staying = cmn::FullClientDialog::findDialogOn (*otherEditor);
    ASSERT_NE (staying, nullptr);
    EXPECT_TRUE (staying->isCurrentlyModal());
    // The remaining dialog is ended and pumped so it does not outlive the test.
    cmn::FullClientDialog::endModalComponentsIn (*otherEditor);
    pump (100);
}
