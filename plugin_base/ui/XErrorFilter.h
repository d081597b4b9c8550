#pragma once

namespace kvb
{

/** In a host, X errors of this module's own X connections are ignored, as JUCE ignores them in
    a standalone app; every other X error goes on to the handler that was there before.

    Xlib has one error handler per process, and it is the host's. A host may destroy the window
    it lent an editor before it tells the editor to go; JUCE then unmaps, reparents and
    destroys windows the server no longer has (BadWindow on the module's connection). A host
    whose handler ends the process on any X error would die of an editor closing. */
class XErrorFilter
{
public:
    /** Message thread. Installs the filter the first time; counts `display` as one of this
        module's connections (JUCE's, the render manager's). */
    static void addOwnConnection (void* display);
    /** addOwnConnection for JUCE's connection. */
    static void addJuceConnection();

private:
    XErrorFilter() = delete;
};

} // namespace kvb
