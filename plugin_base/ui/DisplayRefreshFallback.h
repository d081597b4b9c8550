#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{

/** JUCE paces a window's v-blank callbacks, and with them its repaints, by its display's refresh
    rate, and at 100 Hz when the display reports none (Xvfb, VNC, an X server without a window
    manager). Those ticks wake the message thread whether anything changed or not, for as long
    as the window exists. This gives such displays the common 60 Hz instead, which is also the
    editor's frame-rate cap; displays that report a rate keep it. Call on the message thread
    before making windows: a window reads the rate when it is made and when it moves. */
class DisplayRefreshFallback
{
public:
    static constexpr double fallbackHz = 60.0;

    /** Sets fallbackHz on every display without a usable refresh rate; says how many. */
    static int apply();

private:
    DisplayRefreshFallback() = delete;
};

} // namespace kvb
