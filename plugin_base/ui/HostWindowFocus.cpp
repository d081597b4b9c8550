// JUCE's X connection is declared only with its X headers: this source compiles alone, without
// the precompiled header (see CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin_base/ui/HostWindowFocus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kvb
{
namespace
{
Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool hasProperty (Display* display, Window window, Atom property)
{
    int count = 0;
    auto* atoms = XListProperties (display, window, &count);
    bool found = false;
    for (int i = 0; i < count && ! found; ++i)
        found = atoms[i] == property;
    if (atoms != nullptr)
        XFree (atoms);
    return found;
}

/** `window`'s parent, or 0 (the root's parent, or a window the server no longer has). */
Window parentOf (Display* display, Window window, Window& root)
{
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree (children);
    return parent;
}

bool isSelfOrAncestor (Display* display, Window ancestor, Window window)
{
    for (Window root = 0; window != 0 && window != PointerRoot; window = parentOf (display, window, root))
    {
        if (window == ancestor)
            return true;
        if (window == root)
            return false;
    }
    return false;
}

bool supportsTakeFocus (Display* display, Window client, Atom takeFocus)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols (display, client, &protocols, &count) != 0)
    {
        for (int i = 0; i < count && ! found; ++i)
            found = protocols[i] == takeFocus;
        XFree (protocols);
    }
    return found;
}
} // namespace

bool HostWindowFocus::holdsFocus (void* nativeWindow)
{
    auto* display = juceDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    return focus != None && focus != PointerRoot && isSelfOrAncestor (display, (Window) nativeWindow, focus);
}

bool HostWindowFocus::giveToHost (void* nativeWindow)
{
    auto* display = juceDisplay();
    if (display == nullptr || nativeWindow == nullptr || ! holdsFocus (nativeWindow))
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto wmState = XInternAtom (display, "WM_STATE", False);
    const auto own = (Window) nativeWindow;
    if (hasProperty (display, own, wmState))
        return false; // a top-level window of its own: the window manager's business

    // The host's client window: the nearest ancestor the window manager manages.
    Window root = 0, client = 0;
    for (auto w = parentOf (display, own, root); w != 0 && w != root; w = parentOf (display, w, root))
        if (hasProperty (display, w, wmState))
        {
            client = w;
            break;
        }
    if (client == 0)
        return false;

    // The host's window gets the focus itself, whatever its toolkit does with WM_TAKE_FOCUS:
    // Qt only passes that message on to a modal window of its own, so a Qt host (Qtractor)
    // kept the keys in this window for good.
    XSetInputFocus (display, client, RevertToParent, CurrentTime);
    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
    if (supportsTakeFocus (display, client, takeFocus))
    {
        // Then the host puts the focus where it keeps it (GTK: a window of its own that the
        // pointer is never over, so keys do not fall through to the window under the pointer).
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) takeFocus;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, client, False, NoEventMask, &event);
    }
    XFlush (display);
    return true;
}

} // namespace kvb
