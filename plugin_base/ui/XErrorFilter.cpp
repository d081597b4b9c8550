// JUCE's X connection is declared only with its X headers: this source compiles alone, without
// the precompiled header (see CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin_base/ui/XErrorFilter.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>

namespace kvb
{
namespace
{
std::array<std::atomic<Display*>, 4> ownConnections {};
XErrorHandler previous = nullptr;

int filter (Display* display, XErrorEvent* event)
{
    for (auto& own : ownConnections)
        if (own.load() == display)
            return 0;
    return previous != nullptr ? previous (display, event) : 0;
}

/** Puts the filter in front of the process's handler once; at exit or unload, hands the
    handler back if nobody has replaced the filter since (the module's code may go). */
struct Installation
{
    Installation() { previous = XSetErrorHandler (filter); }
    ~Installation()
    {
        const auto current = XSetErrorHandler (previous);
        if (current != filter)
            XSetErrorHandler (current); // someone else's now: leave it to them
    }
};
} // namespace

void XErrorFilter::addOwnConnection (void* display)
{
    static Installation installation;
    if (display == nullptr)
        return;
    for (auto& own : ownConnections)
        if (own.load() == display)
            return;
    for (auto& own : ownConnections)
    {
        Display* empty = nullptr;
        if (own.compare_exchange_strong (empty, static_cast<Display*> (display)))
            return;
    }
}

void XErrorFilter::addJuceConnection()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstance())
        addOwnConnection (windowSystem->getDisplay());
}

} // namespace kvb
