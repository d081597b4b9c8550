#include <X11/Xlib.h>

#include <cstdio>

// JUCE installs an X error handler only in its own applications; Xlib's default handler
// exits the process at the first error (a BadAtom when the first window opens). Log instead.
namespace
{
int logXError (Display*, XErrorEvent* e)
{
    static int logged = 0;
    if (++logged > 3)
        return 0;
    std::fprintf (stderr, "X error %d (request %d.%d) ignored\n", (int) e->error_code, (int) e->request_code, (int) e->minor_code);
    return 0;
}

const bool installed = [] {
    XSetErrorHandler (logXError);
    return true;
}();
} // namespace
