/*
 * Tests PluginControlPanelFrame around the product panel: collapsing to a tile and expanding back,
 * and keeping the collapsed flag under "ctrl.min" in the processor's UI state. It also covers the
 * frame outliving its panel and a double click toggling it. PluginControlPanel is tested on its
 * own for long presses from a right click or a touch, and for the seasonal overlay picked by date.
 * CountingPanel counts onLongPress calls, and TouchScreen forces touch input for its lifetime.
 */
#include "PanelFixture.h"

#include "framework/panels/PluginControlPanelFrame.h"
#include "plugin_base/state/UIState.h"

namespace
{
/** A panel that counts its long presses. */
struct CountingPanel : cmn::PluginControlPanel
{
    // A 200 by 100 panel at scale 1 with no controls of its own.
    explicit CountingPanel (cmn::PluginProcessor& p) : cmn::PluginControlPanel (nullptr, p, {}, 1.0f) { setSize (200, 100); }
    void createControls() override {}
    void onLongPress() override { ++longPresses; }
    int longPresses = 0;
};

struct TouchScreen
{
    TouchScreen() { cmn::overrideTouchInput (true); }
    ~TouchScreen() { cmn::overrideTouchInput (std::nullopt); }
};
} // namespace

TEST_F (PanelFixture, FrameCollapsesToATileKeepingRightEdgeAndTopAndExpandsBack)
{
    cmn::PluginControlPanelFrame frame (nullptr, *panel);
    // 124 wide while the button's ideal width for 20 is at most 84; a wider button widens the
    // tile to hold it and the grip.
    const auto tileWidth = juce::jmax (124, frame.getCollapseButton().getIdealWidth (20) + 40);

    frame.setBounds (500, 300, 1028, 280);
    frame.setCollapsed (true);
    // The tile keeps the frame's right edge and top: 500 + 1028 = 1528, so a 124-wide tile starts
    // at x 1404 and is 124 high.
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (1528 - tileWidth, 300, tileWidth, 124));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (processor.getUIState()->getBool ("ctrl.min", false));

    frame.setCollapsed (false);
    // Expanding restores the exact earlier bounds. The panel shows again 20 px below the top, and
    // the 20 px high button ends 20 px before the right edge.
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (500, 300, 1028, 280));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (0, 20));
    const auto button = frame.getCollapseButton().getBounds();
    EXPECT_EQ (button.getRight(), 1028 - 20);
    EXPECT_EQ (button.getHeight(), 20);
}

TEST_F (PanelFixture, CollapsedStatePersistsWithThePluginState)
{
    {
        cmn::PluginControlPanelFrame frame (nullptr, *panel);
        // The frame is destroyed at the end of its block, so only the UI state can carry the flag
        // to the next frame.
        frame.setCollapsed (true);
    }
    {
        cmn::PluginControlPanelFrame reopened (nullptr, *panel);
        EXPECT_TRUE (reopened.isCollapsed()) << "a new frame starts as the last one was left";
    }

    juce::MemoryBlock state;
    // A round trip through getStateInformation and setStateInformation carries the flag into a
    // separate processor.
    processor.getStateInformation (state);
    GrindstoneProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.getUIState()->getBool ("ctrl.min", false));
}

TEST_F (PanelFixture, FrameOutlivesItsPanelAsTheEditorDeletesThePanelFirst)
{
    auto frame = std::make_unique<cmn::PluginControlPanelFrame> (nullptr, *panel);
    parent.addAndMakeVisible (*frame);
    // Deleting the panel first leaves the frame with only its collapse button; deleting the frame
    // then removes it from the parent.
    panel.reset();
    EXPECT_EQ (frame->getNumChildComponents(), 1) << "only the collapse button is left";
    frame.reset();
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (PanelFixture, DoubleClickOnFrameOrPanelBackgroundToggles)
{
    cmn::PluginControlPanelFrame frame (nullptr, *panel);
    frame.setBounds (0, 0, 1028, 280);
    ASSERT_FALSE (frame.isCollapsed());

    frame.mouseDoubleClick (mouseAt (frame, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (frame.isCollapsed());
    // Expanded again so that the double click on the panel background starts from the same state.
    frame.setCollapsed (false);

    panel->mouseDoubleClick (mouseAt (*panel, { 20, 20 }, { 20, 20 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (frame.isCollapsed());
}

TEST_F (PanelFixture, RightClickIsALongPressAtOnceAndATouchWaitsUnlessItMoves)
{
    CountingPanel counting (processor);
    // With the right button, the long press is counted at once, without waiting.
    counting.mouseDown (mouseAt (counting, { 10, 10 }, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (counting.longPresses, 1);
    counting.mouseDown (mouseAt (counting, { 10, 10 }, { 10, 10 }));
    EXPECT_EQ (counting.longPresses, 1) << "a left click is no long press";

    // From here on, touch input is forced until the end of the test.
    const TouchScreen touch;
    counting.mouseDown (mouseAt (counting, { 10, 10 }, { 10, 10 }));
    // 300 ms of messages is too early for the long press, which must then arrive within 2000 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (counting.longPresses, 1) << "not before 750 ms";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counting.longPresses == 2; }, 2000));

    counting.mouseDown (mouseAt (counting, { 10, 10 }, { 10, 10 }));
    // Moving 7 px, beyond the 5 px limit, cancels the wait, so no further press is counted even
    // after 1000 ms.
    counting.mouseDrag (mouseAt (counting, { 17, 10 }, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, 1, true));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_EQ (counting.longPresses, 2) << "a finger that moved more than 5 px is no long press";
}

TEST_F (PanelFixture, SeasonalOverlayOnLateDecemberAndOctoberOnlyInTheFullView)
{
    struct Row { int month, day, id; };
    // juce::Time counts months from 0, so 11 is December and 9 is October. Days 21 and 31 of month
    // 11 give one overlay id and day 31 of month 9 another, while day 20 and a January date give
    // -1 for none.
    for (const auto r : { Row { 11, 21, 64031 }, Row { 11, 31, 64031 }, Row { 11, 20, -1 }, Row { 9, 31, 64032 }, Row { 9, 20, -1 }, Row { 0, 25, -1 } })
        EXPECT_EQ (cmn::PluginControlPanel::seasonalOverlayIdFor (juce::Time (2026, r.month, r.day, 12, 0)), r.id) << r.month << "/" << r.day;

    // The overlay is looked for in a 40 by 40 square set 2 px in from the panel's top right
    // corner.
    const auto overlayArea = [&] { return juce::Rectangle<int> (panel->getWidth() - 42, 2, 40, 40); };
    const auto render = [&] (int month, int day, bool compact)
    {
        // The date is overridden before the panel is rebuilt at the chosen scale, and the corner
        // is copied from a full paint.
        cmn::PluginControlPanel::overrideCurrentDate (juce::Time (2026, month, day, 12, 0));
        makePanel (compact ? GrindstoneCtrlPanel::compactViewScale : GrindstoneCtrlPanel::fullViewScale, compact);
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paintEntireComponent (g, false);
        return image.getClippedImage (overlayArea()).createCopy();
    };
    const auto differ = [] (const juce::Image& a, const juce::Image& b)
    {
        // Counts the pixels that differ between two images of the same size.
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const auto plain = render (11, 20, false);
    // More than 100 changed pixels means an overlay was drawn; the compact panel must match
    // exactly.
    EXPECT_GT (differ (render (11, 21, false), plain), 100);
    EXPECT_GT (differ (render (9, 31, false), plain), 100);
    EXPECT_EQ (differ (render (11, 21, true), render (11, 20, true)), 0) << "never in the compact view";
}
