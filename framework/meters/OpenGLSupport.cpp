/*
 * Decides whether OpenGL drawing is possible by first reading an environment switch and then
 * probing an X display through GLX itself. The probe opens a connection, tries to build a direct
 * context of the required kind and releases everything before it returns. canCreateContext caches
 * the probe of the default display in a function-local static, so only its first call opens a
 * connection, while the switch is read on every call.
 */
#include "framework/meters/OpenGLSupport.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace cmn
{
bool OpenGLSupport::isSoftwareForced()
{
    const char* value = std::getenv (forceSoftwareVariable);
    // Unset, empty and "0" leave software drawing off; any other value, such as "1" or "no",
    // forces it.
    return value != nullptr && *value != 0 && std::strcmp (value, "0") != 0;
}

bool OpenGLSupport::canCreateContext()
{
    if (isSoftwareForced())
        return false;
    // Initialised on the first call that passes the switch check; a later change of display or
    // driver is not seen.
    static const bool available = displayCanCreateContext (nullptr);
    return available;
}

bool OpenGLSupport::displayCanCreateContext (const char* displayName)
{
    Display* display = XOpenDisplay (displayName);
    if (display == nullptr)
        return false;

    bool ok = false;
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    // Frame-buffer configurations and glXCreateNewContext need GLX 1.3.
    if (glXQueryExtension (display, &errorBase, &eventBase) && glXQueryVersion (display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 3)))
    {
        const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True,
                                   GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                   GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None };
        int count = 0;
        if (GLXFBConfig* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count))
        {
            // Only the first configuration is tried, which glXChooseFBConfig puts first as the
            // best match.
            if (count > 0)
                if (GLXContext context = glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True))
                {
                    // An indirect context counts as a failure even though it was created.
                    ok = glXIsDirect (display, context) != 0;
                    glXDestroyContext (display, context);
                }
            XFree (configs);
        }
    }
    // Reached on every path after a successful open, whatever the result.
    XCloseDisplay (display);
    return ok;
}

} // namespace cmn
