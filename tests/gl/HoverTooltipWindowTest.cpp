/*
 * Checks that a tooltip window exists only while the pointer hovers over a component or its
 * children. Synthetic mouse moves go through a desktop window's peer, and the tooltip window
 * pointer is read after each move. The window exists only to supply a peer; the component under
 * test fills its left 200 pixels and is split into two children.
 */
#include <gtest/gtest.h>

#include "plugin_base/ui/HoverTooltipWindow.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

// The tooltip window exists while the pointer is over the component or any child, from child
// to child, and goes when the pointer leaves; each new one is configured.
TEST (HoverTooltipWindow, LivesOnlyWhileThePointerIsOver)
{
    // Without a display no peer can be made, so the test is skipped rather than failed.
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    juce::Component window, editor, left, right;
    window.setSize (300, 200);
    editor.setBounds (0, 0, 200, 200);
    left.setBounds (0, 0, 100, 200);
    right.setBounds (100, 0, 100, 200);
    window.addAndMakeVisible (editor);
    editor.addAndMakeVisible (left);
    editor.addAndMakeVisible (right);
    int configured = 0;
    // The callback counts each configuration and checks that the tooltip window sits in the
    // component; two entries over the component must give a count of 2.
    kvb::HoverTooltipWindow tips (editor, [&] (juce::TooltipWindow& w)
                                  {
                                      ++configured;
                                      EXPECT_EQ (w.getParentComponent(), &editor);
                                  });
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));

    auto* peer = window.getPeer();
    // Each move goes straight to the peer as a plain mouse event, then 20 ms of message pumping
    // lets hover handling run before the next check.
    const auto moveTo = [&] (float x, float y)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { x, y }, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        pumpMessagesUntil ([] { return false; }, 20);
    };

    EXPECT_EQ (tips.getWindow(), nullptr) << "before the pointer came";
    moveTo (50, 100);
    ASSERT_NE (tips.getWindow(), nullptr) << "over a child";
    auto* made = tips.getWindow();
    moveTo (150, 100);
    EXPECT_EQ (tips.getWindow(), made) << "from child to child";
    // x = 250 is inside the 300-pixel window but past the component's 200-pixel width.
    moveTo (250, 100);
    EXPECT_EQ (tips.getWindow(), nullptr) << "outside the component, in the same window";
    moveTo (150, 50);
    EXPECT_NE (tips.getWindow(), nullptr) << "back";
    EXPECT_EQ (configured, 2);
    window.removeFromDesktop();
}
