/*
 * Tests the editor's slide-in main menu panel, using EditorFixture to open, paint and pump
 * editors. openMenu shows the panel with animation off by calling the toolbar button's onClick
 * directly. contentOf and menuTexts read the list inside the panel and the editor's entries, and
 * mouseAt builds left-button mouse events for drag and click cases. The tests check panel and
 * overlay geometry, child stacking and dimming, and each way of closing, including drag
 * thresholds. They also check that choosing an entry hides the panel first and runs the entry on a
 * later message, even if the editor has gone by then. Finally they cover entries that depend on
 * the host wrapper type, and the header's text builders and logo.
 */
#include "product/EditorFixture.h"

#include "framework/core/IAppAdapter.h"
#include "framework/editor/MainMenuContent.h"
#include "framework/editor/MainMenuHeader.h"

using MainMenuTest = EditorFixture;

namespace
{
/** Opens the menu at once (no slide). */
cmn::PluginSidePanel& openMenu (cmn::PluginEditor& editor)
{
    auto& panel = *editor.getSidePanel();
    // With animate off, the bounds read right after opening are already the final ones.
    panel.animate = false;
    editor.getToolbar()->getMainMenuButton().onClick();
    return panel;
}

cmn::PluginEditor::MainMenuContent& contentOf (cmn::PluginSidePanel& panel)
{
    // Callers rely on the panel's content being a MainMenuContent.
    return *dynamic_cast<cmn::PluginEditor::MainMenuContent*> (panel.getContent());
}

juce::StringArray menuTexts (cmn::PluginEditor& editor)
{
    juce::StringArray texts;
    for (auto& item : editor.getMenuItems())
        texts.add (item.text);
    return texts;
}

// The event targets and originates at one component. downPos is where the press began, so a
// handler can take pos minus downPos as the drag distance. It counts as one click with
// mouseWasDragged set.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> pos, juce::Point<float> downPos)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, pos, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, juce::Time::getCurrentTime(), downPos, juce::Time::getCurrentTime(), 1, true };
}
} // namespace

TEST_F (MainMenuTest, OpenMenuGeometry)
{
    auto editor = open();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1144, 456));
    auto& panel = *editor->getSidePanel();
    // While closed, the panel's right edge is at or left of x 0, so none of it is on screen.
    EXPECT_LE (panel.getRight(), 0) << "waiting off the left edge";

    openMenu (*editor);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 250, 456));
    EXPECT_EQ (panel.getDismissOverlay()->getBounds(), editor->getLocalBounds()) << "the overlay covers the editor";
    EXPECT_EQ (panel.getTitleBarComponent()->getBounds(), juce::Rectangle<int> (0, 0, 250, 64));
    EXPECT_EQ (panel.getDismissButton()->getBounds(), juce::Rectangle<int> (218, 6, 26, 26));
    // The content fills the space under the 64-pixel title bar: 64 + 392 = 456, the editor's
    // height.
    EXPECT_EQ (panel.getContent()->getBounds(), juce::Rectangle<int> (0, 64, 250, 392));
    EXPECT_EQ (contentOf (panel).getList().getRowHeight(), 38);
    EXPECT_EQ (menuTexts (*editor), juce::StringArray ("Check for latest update...", "About..."));

    // The overlay lies above every child of the editor, the panel above the overlay.
    auto& children = editor->getChildren();
    // A higher child index means the component is painted later, so it sits on top.
    EXPECT_GT (children.indexOf (&panel), children.indexOf (panel.getDismissOverlay()));
    EXPECT_GT (children.indexOf (panel.getDismissOverlay()), children.indexOf (editor->getToolbar()));

    const auto image = paint (*editor);
    // Both scales are written out as images, but only the 1x image is checked below.
    writePng (image, "editor_menu_x1");
    writePng (paint (*editor, 2.0f), "editor_menu_x2");
    // Outside the panel the editor shows through the half-black overlay: the toolbar's
    // background right of the panel is halved (the main panel under it draws through OpenGL).
    const auto behind = editor->findColour (cmn::ColourKeys::toolbarBackground);
    // Halving each channel gives the colour that a 50% black overlay produces over the toolbar
    // background.
    const auto halved = juce::Colour ((juce::uint8) (behind.getRed() / 2), (juce::uint8) (behind.getGreen() / 2),
                                      (juce::uint8) (behind.getBlue() / 2));
    const auto count = [&] (juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Each channel may be off by 2 for rounding. The bool result adds 0 or 1 to the
                // count.
                n += std::abs (c.getRed() - colour.getRed()) <= 2 && std::abs (c.getGreen() - colour.getGreen()) <= 2
                     && std::abs (c.getBlue() - colour.getBlue()) <= 2;
            }
        return n;
    };
    // This strip starts 10 pixels right of the 250-wide panel and covers the toolbar's top 32
    // rows.
    const juce::Rectangle<int> toolbarBeside (260, 0, editor->getWidth() - 260, 32);
    // More than a fifth must match. At this size that is (1144 - 260) × 32 = 28288 pixels, so more
    // than 5657 of them.
    EXPECT_GT (count (toolbarBeside, halved), toolbarBeside.getWidth() * toolbarBeside.getHeight() / 5);
    // (100, 300) lies inside the open panel, so the toolbar background colour there must be
    // undimmed.
    EXPECT_EQ (image.getPixelAt (100, 300), behind) << "the menu itself is not dimmed";
}

TEST_F (MainMenuTest, ClosingEdgeCases)
{
    struct Case
    {
        const char* what;
        std::function<void (cmn::PluginEditor&, cmn::PluginSidePanel&)> act;
        bool showingAfter;
    };
    // Each case runs on a fresh editor with the menu just opened. Then the expected open or closed
    // state is checked.
    const Case cases[] = {
        { "Escape closes", [] (auto&, auto& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "Shift+Escape does not",
          [] (auto&, auto& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)); }, true },
        { "Ctrl+Escape does not",
          [] (auto&, auto& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)); }, true },
        { "the dismiss button closes", [] (auto&, auto& p) { p.getDismissButton()->onClick(); }, false },
        { "a click on the overlay closes",
          [] (auto&, auto& p) { p.getDismissOverlay()->mouseDown (mouseAt (*p.getDismissOverlay(), { 600, 100 }, { 600, 100 })); }, false },
        { "a drag back by 125 closes",
          [] (auto& e, auto& p)
          {
              // Both drag cases press at x 400 and pass x 240 first. They differ only in ending at
              // 125 versus 126, which brackets the point where the release either closes the panel
              // or slides it back open.
              p.mouseDrag (mouseAt (e, { 240, 100 }, { 400, 100 }));
              p.mouseDrag (mouseAt (e, { 125, 100 }, { 400, 100 }));
              p.mouseUp (mouseAt (e, { 125, 100 }, { 400, 100 }));
          },
          false },
        { "a drag back by 124 slides out again",
          [] (auto& e, auto& p)
          {
              p.mouseDrag (mouseAt (e, { 240, 100 }, { 400, 100 }));
              p.mouseDrag (mouseAt (e, { 126, 100 }, { 400, 100 }));
              p.mouseUp (mouseAt (e, { 126, 100 }, { 400, 100 }));
          },
          true },
    };
    for (const auto& c : cases)
    {
        auto editor = open();
        auto& panel = openMenu (*editor);
        c.act (*editor, panel);
        // Pumping lets any posted or timed work from the action finish before the state is read.
        pump();
        EXPECT_EQ (panel.isPanelShowing(), c.showingAfter) << c.what;
        // A closed panel sits one full width, 250, off the left edge.
        EXPECT_EQ (panel.getX(), c.showingAfter ? 0 : -250) << c.what;
        // The overlay's bounds are emptied whenever the panel is closed.
        EXPECT_EQ (panel.getDismissOverlay()->getBounds().isEmpty(), ! c.showingAfter) << c.what;
    }
}

TEST_F (MainMenuTest, ChoosingAnEntryClosesFirstThenRunsItLater)
{
    auto editor = open();
    auto& panel = openMenu (*editor);
    int ran = 0;
    bool panelShowingWhenRun = true;
    // The second entry's action is replaced so the test can record when it runs and what the panel
    // looked like at that moment.
    editor->getMenuItems()[1].action = [&] { ++ran; panelShowingWhenRun = panel.isPanelShowing(); };

    contentOf (panel).getList().selectRow (1);
    // Hiding the panel and clearing the selection happen at once, inside the selection callback.
    // The action itself is only posted.
    EXPECT_FALSE (panel.isPanelShowing());
    EXPECT_EQ (contentOf (panel).getList().getNumSelectedRows(), 0) << "deselected";
    EXPECT_EQ (ran, 0) << "posted";
    pump();
    EXPECT_EQ (ran, 1);
    EXPECT_FALSE (panelShowingWhenRun);

    // Out-of-range rows run nothing; a posted entry whose editor is gone runs nothing.
    editor->selectedRowsChanged (7);
    // The menu has two entries, so 7 and -1 are both out of range.
    editor->selectedRowsChanged (-1);
    pump();
    EXPECT_EQ (ran, 1);
    // The entry is posted and then the editor is destroyed before the message loop runs, so the
    // posted call must find the editor gone and do nothing.
    editor->selectedRowsChanged (1);
    editor.reset();
    pump();
    EXPECT_EQ (ran, 1);
}

TEST_F (MainMenuTest, DelayedRelayoutAfterClosingIsSafeAfterDeletion)
{
    auto editor = open();
    auto& panel = openMenu (*editor);
    // The panel is hidden first, and then the show/hide callback is invoked directly.
    panel.showOrHide (false);
    ASSERT_TRUE (panel.onPanelShowHide != nullptr);
    panel.onPanelShowHide (false); // as the slide's end does: a relayout 250 ms later
    editor.reset();
    // 400 outlasts the 250 ms delay, so the delayed relayout fires after the editor is gone.
    // Reaching the end without a crash is the pass condition.
    pump (400);
    SUCCEED();
}

TEST_F (MainMenuTest, EntriesByHost)
{
    struct Case { int wrapperType; juce::StringArray texts; };
    const Case cases[] = {
        { 2, { "Check for latest update...", "About..." } },
        { 1, { "Check for latest update...", "About..." } },
        { 6, { "Settings...", "Check for latest update...", "About..." } },
    };
    auto& adapter = *cmn::IAppAdapter::getInstance();
    // The adapter is a process-wide instance, so its wrapperType is saved here and restored after
    // the loop for the other tests.
    const int saved = adapter.wrapperType.load();
    for (const auto& c : cases)
    {
        // Only the last case's host adds a Settings... entry at the top.
        adapter.wrapperType = c.wrapperType;
        auto editor = open();
        EXPECT_EQ (menuTexts (*editor), c.texts) << c.wrapperType;
    }
    adapter.wrapperType = saved;
}

TEST_F (MainMenuTest, HeaderTextsAndLogo)
{
    using Header = cmn::PluginEditor::MainMenuHeader;
    EXPECT_EQ (Header::makeTitle ("Korvane", "Grindstone"), "Korvane Grindstone");
    // A product name that already begins with the company name is not prefixed a second time.
    EXPECT_EQ (Header::makeTitle ("Korvane", "Korvane Grindstone"), "Korvane Grindstone");

    const auto version = cmn::IAppAdapter::getInstance()->getVersionString();
    // Only the VST3 wrapper gets a format suffix. The standalone line ends at the version.
    EXPECT_EQ (Header::makeVersionLine (juce::AudioProcessor::wrapperType_VST3), "Version " + version + ", VST3");
    EXPECT_EQ (Header::makeVersionLine (juce::AudioProcessor::wrapperType_Standalone), "Version " + version);

    auto editor = open();
    auto& header = *dynamic_cast<Header*> (editor->getSidePanel()->getTitleBarComponent());

    ASSERT_TRUE (header.getLogo().isValid());
    // The logo is valid before painting, and its 32 × 32 size is read after a paint of the header.
    paint (header);
    EXPECT_EQ (header.getLogo().getWidth(), 32);
    EXPECT_EQ (header.getLogo().getHeight(), 32);
}
