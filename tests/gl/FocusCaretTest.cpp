/*
 * Checks that a kvb::FocusCaret blinks only in the text field that has keyboard focus. CaretLook
 * makes each field in the test window create a FocusCaret, and caretOf finds it among the field's
 * descendants. The test moves the focus to the first field, then to the second, then away. Each
 * time it checks which caret blinks, and that the blinking one goes hidden and then visible again.
 */
#include <gtest/gtest.h>

#include "plugin_base/ui/FocusCaret.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

namespace
{
struct CaretLook : juce::LookAndFeel_V4
{
    // A TextEditor asks its look-and-feel for its caret, so each field under this look gets a
    // FocusCaret.
    juce::CaretComponent* createCaretComponent (juce::Component* owner) override { return new kvb::FocusCaret (owner); }
};

kvb::FocusCaret* caretOf (juce::TextEditor& field)
{
    // Searches all descendants and keeps the last FocusCaret it meets; returns nullptr if there is
    // none.
    kvb::FocusCaret* found = nullptr;
    std::function<void (juce::Component&)> search = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* caret = dynamic_cast<kvb::FocusCaret*> (child))
                found = caret;
            search (*child);
        }
    };
    search (field);
    return found;
}
} // namespace

// Of two text fields in a focused window only the focused one's caret blinks (shown, then
// hidden, then shown); the other's timer is off. Focus moves, the blinking follows.
TEST (FocusCaret, OnlyTheFocusedFieldsCaretBlinks)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    CaretLook look;
    juce::Component window;
    // Set on the window before the fields are added, so they use it when they create their carets.
    window.setLookAndFeel (&look);
    juce::TextEditor first, second;
    for (auto* f : { &first, &second })
    {
        f->setText ("text");
        window.addAndMakeVisible (*f);
    }
    first.setBounds (10, 10, 180, 24);
    second.setBounds (10, 50, 180, 24);
    window.setSize (200, 90);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.toFront (true);
    // toFront is repeated while polling, for up to 10 s, since an earlier call may not have taken
    // effect.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        if (! window.getPeer()->isFocused())
                                            window.toFront (true);
                                        return window.getPeer()->isFocused();
                                    },
                                    10000));
    auto* firstCaret = caretOf (first);
    auto* secondCaret = caretOf (second);
    ASSERT_NE (firstCaret, nullptr);
    ASSERT_NE (secondCaret, nullptr);
    // The window's activation may have focused a field already.
    EXPECT_EQ (firstCaret->isBlinking(), first.hasKeyboardFocus (false));
    EXPECT_EQ (secondCaret->isBlinking(), second.hasKeyboardFocus (false));

    // The focused caret must blink while the other neither blinks nor shows; the blinking caret
    // then has up to 3 s for each of its off and on phases.
    const auto blinksAlone = [&] (kvb::FocusCaret& on, kvb::FocusCaret& off)
    {
        EXPECT_TRUE (on.isBlinking());
        EXPECT_FALSE (off.isBlinking());
        EXPECT_FALSE (off.isVisible());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! on.isVisible(); }, 3000)) << "blinks off";
        EXPECT_TRUE (pumpMessagesUntil ([&] { return on.isVisible(); }, 3000)) << "blinks on";
    };
    first.grabKeyboardFocus();
    // Focus arrives through the message loop, so it is awaited before the checks.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first.hasKeyboardFocus (false); }));
    blinksAlone (*firstCaret, *secondCaret);

    second.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second.hasKeyboardFocus (false); }));
    blinksAlone (*secondCaret, *firstCaret);

    second.giveAwayKeyboardFocus();
    // With no field focused, neither caret may blink.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! secondCaret->isBlinking() && ! firstCaret->isBlinking(); }));
    window.removeFromDesktop();
    // Cleared before the locals, CaretLook included, go out of scope.
    window.setLookAndFeel (nullptr);
}
