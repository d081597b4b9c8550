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

    `request` asks the window system for the focus and gives it to the component as soon as the
    window has it; `watchEditor` does this for every text field of an editor that is clicked
    (the preset name, the search fields). Message thread only.
*/
class HostedKeyboardFocus
{
public:
    /** How long a request waits for the window to get the focus, and how often it looks. */
    static constexpr int maxWaitMs = 2000;
    static constexpr int retryMs = 40;

    /** Gives `component` the keyboard focus, now or once its window has the X input focus.
        When that does not happen within maxWaitMs (or the component goes), `onGiveUp` runs (for
        a field that would otherwise wait for keys forever). */
    static void request (juce::Component& component, std::function<void()> onGiveUp = {});

    /** While at least one editor is watched: a click on a text field that wants the keyboard
        focus, inside a watched editor, requests it. */
    static void watchEditor (juce::Component& editor);
    static void unwatchEditor (juce::Component& editor);

private:
    HostedKeyboardFocus() = delete;
};
} // namespace cmn
