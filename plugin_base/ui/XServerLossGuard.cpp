// JUCE's X connection is declared only with its X headers: this source compiles alone, without
// the precompiled header (see CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "plugin_base/ui/XServerLossGuard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

// Present from libX11 1.7 on; the module still loads with an older library, without the guard.
#pragma weak XSetIOErrorExitHandler

namespace kvb
{
namespace
{
XIOErrorHandler previous = nullptr;

bool isJuceConnection (Display* display)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && display != nullptr && windowSystem->getDisplay() == display;
}

/** The process's IO-error handler in front of the one that was there: for JUCE's connection it
    returns, so that Xlib goes on to that connection's exit handler (keepRunning) instead of
    ending the process (Xlib's default handler calls exit itself). Every other connection's
    loss goes to the handler before, the host's or Xlib's. */
int filter (Display* display)
{
    if (! isJuceConnection (display))
        return previous != nullptr ? previous (display) : 0;
    std::fprintf (stderr, "Korvane-Grindstone: lost its X connection to %s; going on without it\n", DisplayString (display));
    return 0;
}

/** JUCE's connection's exit handler, called by Xlib instead of exit() once `filter` returned,
    on the thread that met the loss. */
void keepRunning (Display* display, void*)
{
    if (! isJuceConnection (display))
        return;
    // Xlib took the connection's user lock for this thread before it called the handlers, for
    // an exit that is not coming, and does not give it back: JUCE closing the display on
    // another thread (the host's, when the last instance goes) would wait for it for ever.
    XUnlockDisplay (display);
    // The dead socket reads as ready for ever: polled on, it would keep JUCE's message thread
    // (or the host's idle calls) busy. The descriptor stays open until JUCE closes the display,
    // so its number cannot meanwhile belong to anything else.
    const int fd = XConnectionNumber (display);
    const auto registered = juce::LinuxEventLoopInternal::getRegisteredFds();
    if (std::find (registered.begin(), registered.end(), fd) != registered.end())
        juce::LinuxEventLoop::unregisterFdCallback (fd);
}

/** Puts the filter in front of the process's handler once; at exit or unload, hands the
    handler back if nobody has replaced the filter since (the module's code may go). */
struct Installation
{
    Installation() { previous = XSetIOErrorHandler (filter); }
    ~Installation()
    {
        const auto current = XSetIOErrorHandler (previous);
        if (current != filter)
            XSetIOErrorHandler (current); // someone else's now: leave it to them
    }
};
} // namespace

void XServerLossGuard::guardJuceConnection()
{
    if (XSetIOErrorExitHandler == nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    static Installation installation;
    XSetIOErrorExitHandler (display, keepRunning, nullptr);
}

} // namespace kvb
