#pragma once

namespace kvb
{

/** The X keyboard focus between an editor embedded in a host's window and that host.

    JUCE takes the X input focus for its window on every click in it, so that a host's own
    shortcuts (a space bar that starts the transport) go nowhere while the pointer has last
    clicked a knob. A window that no longer wants keys hands the focus back to the host's
    top-level window (the one the window manager manages): directly, and also through
    WM_TAKE_FOCUS when the host takes part in that protocol, so that a toolkit that keeps its
    focus on a window of its own moves it there. Message thread, JUCE's X connection. */
class HostWindowFocus
{
public:
    /** Hands the X focus to the host's window when `nativeWindow` (a JUCE peer's window) or one
        of its descendants holds it and the window is embedded in another client's managed
        window. Returns true when it did. A top-level window (the standalone app, a test host
        showing the editor on the desktop) is left alone. */
    static bool giveToHost (void* nativeWindow);

    /** True while the X focus is on `nativeWindow` or one of its descendants. */
    static bool holdsFocus (void* nativeWindow);

private:
    HostWindowFocus() = delete;
};

} // namespace kvb
