#pragma once

namespace cmn
{
/** Whether this process may draw with OpenGL. JUCE reports a context as created whether or not
    the display has GLX, and then crashes or shows a black window; this asks the display itself. */
class OpenGLSupport
{
public:
    /** Name of the environment switch that forces drawing without OpenGL (any value but "0"). */
    static constexpr const char* forceSoftwareVariable = "KG_FORCE_SOFTWARE_RENDER";

    /** False when software drawing is forced, or the default display cannot give a direct
        context of the kind the render manager asks for. The display is asked once per process. */
    static bool canCreateContext();
    static bool isSoftwareForced();
    /** Asks the named display (null: $DISPLAY) now: the GLX extension at version 1.3 or later, a
        double-buffered RGBA8 window configuration with depth and stencil, and a direct context
        made from it (an indirect one cannot give the GL version JUCE needs). */
    static bool displayCanCreateContext (const char* displayName);
};

} // namespace cmn
