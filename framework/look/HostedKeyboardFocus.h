#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
/** Keyboard focus for editors embedded in a host's window on Linux.

    JUCE gives a component the keyboard focus only while its window holds the X input focus;
    otherwise it asks the X server for it and gives the component nothing, and once the window
    gets the focus it goes to whichever component had it before. In a host the editor's window
    seldom holds the focus when a field is clicked: the field shows, typed keys go to the host.
    And where a window manager focuses the host's window on each click (as every click-to-focus
    manager does), JUCE's window loses the X focus and takes it back within the click; JUCE
    handles those two events late and, on the second, hands the keyboard to the component that
    had it on the first (the editor), over the field that took it in between, without telling
    the field: the field stays open, gets no keys and never closes.

    `request` asks the window system for the focus and gives it to the field as soon as the
    window has it, and holds it there: a field that loses the focus without being told so gets
    it back. A field that is told (a click elsewhere, a click into the host) lets it go as
    JUCE's fields do. `watchEditor` does this for every text field of an editor that is
    clicked, and hands the X focus back to the host whenever no field of the editor is edited
    (after a knob was turned, after a field closed), so that the host's own shortcuts work
    without a click outside the editor. Message thread only. */
class HostedKeyboardFocus
{
public:
    /** How long a request waits for the window to get the focus, and how often it looks. */
    static constexpr int maxWaitMs = 2000;
    static constexpr int retryMs = 40;

    /** Gives `field` the keyboard focus, now or once its window has the X input focus, and
        keeps it there until the field loses it knowingly or goes. When the focus does not come
        within maxWaitMs, `onGiveUp` runs (for a field that would otherwise wait for keys
        forever). A later request replaces this one. */
    static void request (juce::TextEditor& field, std::function<void()> onGiveUp = {});

    /** True while a requested field is shown and holds the keyboard focus, or waits for it. */
    static bool isHolding();

    /** While at least one editor is watched: a click on a text field that wants the keyboard
        focus, inside a watched editor, requests it; a control that takes the focus on a click
        gives it to the editor; after any other click, when a field lets the focus go and when
        the window takes the focus back, the X focus goes back to the host unless a field of
        the editor, a menu or another modal component of this module still wants the keys. */
    static void watchEditor (juce::Component& editor);
    static void unwatchEditor (juce::Component& editor);

    /** True for a component that may keep the keyboard focus in a host's window: a text
        field, an editable label, anything inside an in-editor window that keeps the keys. */
    static bool takesTyping (const juce::Component* c);

    /** True inside an in-editor window that keeps the keys (keepsKeyboardProperty). */
    static bool isInKeyKeepingWindow (const juce::Component* c);

    /** Set on a component (an in-editor window) inside which whatever has the keyboard focus
        keeps the keys while it shows, as a text field does (a result list walked with the
        arrow keys). */
    static inline const juce::Identifier keepsKeyboardProperty { "keeps_keyboard_in_host" };

private:
    HostedKeyboardFocus() = delete;
};
} // namespace cmn
