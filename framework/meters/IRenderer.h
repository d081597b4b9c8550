#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class OpenGLContext;
}

namespace cmn
{
namespace vg
{
class Context;
}

/** What a renderer receives on the render thread. */
struct RenderContext
{
    vg::Context& vg;
    /** Null when the manager renders without OpenGL. */
    juce::OpenGLContext* openGL = nullptr;
    /** The component's size as laid out on the message thread at the last paced frame: renderers
        use this, never juce::Component getters, off the message thread. */
    juce::Rectangle<int> localBounds;
};

/** A component that the render manager draws on its render thread (its own, or JUCE's OpenGL
    thread), in the component's own logical coordinates, only when something is new. Every renderer unregisters in its destructor. */
class IRenderer
{
public:
    virtual ~IRenderer() = default;
    /** Creates render-side resources such as images. */
    virtual void glContextCreated (RenderContext&) {}
    /** `visibleArea` is the part of the component inside the window, relative to it. */
    virtual void render (RenderContext&, juce::Rectangle<int> /*visibleArea*/) {}
    virtual void glContextClosing (RenderContext&) {}
    /** Message thread, polled at most 60 times a second while the component shows: true when
        render() would now draw something other than the last frame (new analyser data, a level
        that moved). Only a look: render() takes the news. A layout change or a repaint of the
        component brings a frame without this. */
    virtual bool hasNewFrame() { return false; }
    /** Render thread, before each frame: true when render() covers its whole area with opaque
        colour. Such a frame is drawn into an image without alpha, which the window copies
        instead of blending (at a window scale of 2, 0.2 ms a frame on the message thread
        against 5.7). */
    virtual bool fillsOpaque() const { return false; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (IRenderer)
};

} // namespace cmn
