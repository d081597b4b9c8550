#pragma once

namespace kvb
{

/** Keeps a host running when the X server of JUCE's plug-in connection goes away.

    JUCE's plug-in wrappers connect to an X server as soon as the module is entered, editor or
    not, and to ":0.0" when the host has no DISPLAY at all. Xlib ends the whole process when a
    connection's server goes (its default IO-error handler and exit handler both call exit): a
    headless host would die of a server it never asked for. For JUCE's connection alone, the
    loss is reported on stderr and the process goes on: the connection is left dead (Xlib
    answers nothing on it from then on) and JUCE stops polling its socket. The loss of any other
    connection goes to the handler the host had. Needs libX11 1.7 or later (the per-connection
    exit handler); with an older one nothing changes. */
class XServerLossGuard
{
public:
    /** Any thread, once JUCE's wrapper has made its message thread (a processor's constructor
        is after that); the process-wide handler is put in place on the first call. Does
        nothing in the standalone app, whose JUCE quits when its server goes, or when JUCE has
        no connection. */
    static void guardJuceConnection();

private:
    XServerLossGuard() = delete;
};

} // namespace kvb
