/*
 * Drives a real product editor opened in the full view and checks its framed control panel. The
 * tests confirm that the panel sits inside the frame with the expected size and controls, and that
 * left drags on the frame in the full view ask the editor to move the panel. They also check that
 * Ctrl+Up and Ctrl+Down collapse and expand the frame. CountingEditor counts calls to
 * setControlPanelPosition, so a drag test can see whether a move reached the editor. The fixture
 * sets the processor's view mode before building the editor, because frame() casts the editor's
 * frame and assumes one exists.
 */
#include "PanelFixture.h"

#include "framework/panels/PluginControlPanelFrame.h"
#include "product/GrindstoneEditor.h"

namespace
{
/** The product editor, counting the frame moves it is asked for. */
struct CountingEditor : GrindstoneEditor
{
    using GrindstoneEditor::GrindstoneEditor;
    // Counts every position request, then forwards it so the panel still moves as it would in the
    // plain product editor.
    void setControlPanelPosition (juce::Point<int> p) override
    {
        ++moves;
        GrindstoneEditor::setControlPanelPosition (p);
    }
    int moves = 0;
};

struct EditorPanelFixture : ::testing::Test
{
    GrindstoneProcessor processor;
    std::unique_ptr<CountingEditor> editor;

    void SetUp() override
    {
        // View mode 0 is set before the editor is built, so openView builds the full view; frame()
        // depends on the frame that view provides.
        processor.setViewMode (0);
        editor = std::make_unique<CountingEditor> (processor);
        editor->openView();
    }

    // The cast result is dereferenced unchecked, so this is only valid while the editor is in a
    // view that has a PluginControlPanelFrame.
    cmn::PluginControlPanelFrame& frame() { return *dynamic_cast<cmn::PluginControlPanelFrame*> (editor->getControlPanelFrame()); }
};
} // namespace

TEST_F (EditorPanelFixture, FullViewFramesTheProductPanelWithOpaqueAccents)
{
    auto* panel = dynamic_cast<GrindstoneCtrlPanel*> (editor->getControlPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (dynamic_cast<cmn::PluginControlPanelFrame*> (editor->getControlPanelFrame()), nullptr);
    EXPECT_EQ (panel->getParentComponent(), editor->getControlPanelFrame());
    // Only the size is compared, through withZeroOrigin, since the panel's position inside the
    // frame is not part of this check.
    EXPECT_EQ (panel->getBounds().withZeroOrigin(), juce::Rectangle<int> (1024, 256));
    EXPECT_EQ (panel->getControls().size(), 16);

    auto* gain = dynamic_cast<cmn::ParamRotaryKnob*> (panel->findControl ("gain"));
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getAccentColour(), juce::Colour (0xffa1292a));
}

TEST_F (EditorPanelFixture, FrameDragsMoveThePanelOnlyInTheFullView)
{
    auto& f = frame();
    f.mouseDown (mouseAt (f, { 5, 5 }, { 5, 5 }));
    // A left-button drag 40 x 20 pixels from the press point, flagged as moved, must produce
    // exactly one move request.
    f.mouseDrag (mouseAt (f, { 45, 25 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ (editor->moves, 1);

    f.mouseDrag (mouseAt (f, { 45, 25 }, { 5, 5 }, juce::ModifierKeys::rightButtonModifier, 1, true));
    EXPECT_EQ (editor->moves, 1) << "right-button drags do nothing";

    // The frame object stays alive across the mode switch, so the drag is refused at drag time
    // from the processor's current mode, not because the frame was rebuilt.
    processor.setViewMode (1);
    f.mouseDrag (mouseAt (f, { 60, 30 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ (editor->moves, 1) << "no drag in the compact view";
    processor.setViewMode (0);
}

TEST_F (EditorPanelFixture, CtrlUpAndDownCollapseAndExpandTheFrame)
{
    ASSERT_FALSE (frame().isCollapsed());
    // keyPressed returning true means the editor consumed the shortcut; the collapsed state is
    // then read back from the frame itself.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (frame().isCollapsed());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (frame().isCollapsed());
}
