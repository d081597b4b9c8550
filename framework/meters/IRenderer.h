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

/** A component that the render manager draws on its render thread (JUCE's OpenGL thread),
    in the component's own logical coordinates. Every renderer unregisters in its destructor. */
class IRenderer
{
public:
    virtual ~IRenderer() = default;
    /** Creates render-side resources such as images. */
    virtual void glContextCreated (RenderContext&) {}
    /** `visibleArea` is the part of the component inside the window, relative to it. */
    virtual void render (RenderContext&, juce::Rectangle<int> /*visibleArea*/) {}
    virtual void glContextClosing (RenderContext&) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (IRenderer)
};

} // namespace cmn
