/*
 * Drives FullClientDialog through a real desktop window. EditorWindow sends a mouse move, press
 * and release through its peer. One test checks that a click on the overlay of a dialog that is
 * not yet armed leaves it open, and that a click on a box button ends the dialog with that
 * button's result. The other checks that Escape sent through the peer closes an armed about panel,
 * gives the focus back to the window and leaves its height unchanged. ResultCallback writes the
 * dialog's result into an int owned by the test.
 */
#include <gtest/gtest.h>

#include "framework/dialogs/FullClientDialog.h"
#include "framework/look/KvLook.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

namespace
{
/** A window standing in for the editor, with clicks and keys sent through its peer as the
    windowing system would send them. */
struct EditorWindow : juce::Component
{
    // The shared pointer keeps the look alive for as long as the window uses it.
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getInstance();

    EditorWindow()
    {
        setLookAndFeel (look.get());
        // Lets the window take the focus back when a dialog closes.
        setWantsKeyboardFocus (true);
        setSize (500, 400);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (true);
        pumpMessagesUntil ([this] { return isShowing(); }, 2000);
    }

    ~EditorWindow() override
    {
        removeFromDesktop();
        // Cleared after leaving the desktop, before the look member is released.
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    // Converts target's local point to window coordinates and sends move, press and release there,
    // with timestamps 1 ms apart so each event is newer than the last.
    void clickAt (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto p = getLocalPoint (&target, local).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource::InputSourceType;
        peer->handleMouseEvent (Source::mouse, p, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now);
        // Only the middle event carries the left button, which makes it the press; the third
        // event, without it, is the release.
        peer->handleMouseEvent (Source::mouse, p, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                now + 1);
        peer->handleMouseEvent (Source::mouse, p, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now + 2);
    }
};

struct ResultCallback : juce::ModalComponentManager::Callback
{
    explicit ResultCallback (int& r) : result (r) {}
    void modalStateFinished (int r) override { result = r; }
    int& result;
};

TEST (FullClientDialogWindow, ARealClickOnABoxButtonReportsItsResult)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    EditorWindow window;
    // Stays -1 until the callback runs, so result >= 0 marks that it has run.
    int result = -1;
    cmn::FullClientDialog::showOkCancel (&window, "Discard the changes?", new ResultCallback (result), "Discard");
    auto* dialog = cmn::FullClientDialog::findDialogOn (window);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent());
    ASSERT_NE (box, nullptr);

    // A click on the overlay of a dialog that is not armed leaves it open.
    window.clickAt (*dialog, { 3, 3 });
    // 30 ms of dispatch lets the click be handled before the test checks that the dialog is still
    // there.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (cmn::FullClientDialog::findDialogOn (window), nullptr);

    // The first of the box's buttons, whose result the test expects to be 0.
    auto* cancel = box->getButtons().getFirst();
    window.clickAt (*cancel, cancel->getLocalBounds().getCentre());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return result >= 0; }));
    EXPECT_EQ (result, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cmn::FullClientDialog::findDialogOn (window) == nullptr; }));
}

TEST (FullClientDialogWindow, EscapeThroughTheWindowClosesAnArmedDialog)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    EditorWindow window;
    cmn::FullClientDialog::showAboutPanel (&window);
    // The SafePointer turns null when the dialog is deleted, which is what the wait after Escape
    // polls.
    juce::Component::SafePointer<cmn::FullClientDialog> dialog (cmn::FullClientDialog::findDialogOn (window));
    ASSERT_NE (dialog, nullptr);
    // Escape is expected to close only an armed dialog, so the test waits for arming first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog->isArmed(); }));
    // The content took the focus on opening; Escape climbs from it to the dialog.
    EXPECT_TRUE (dialog->getContent()->hasKeyboardFocus (true));
    ASSERT_NE (window.getPeer(), nullptr);
    // Sent to the peer as the window system would send it, so the key reaches the focused content
    // first.
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }));
    // The window keeps the 500 x 400 size its constructor set.
    EXPECT_EQ (window.getHeight(), 400);
    // The focus goes back to the editor.
    EXPECT_TRUE (window.hasKeyboardFocus (false));
}

} // namespace
