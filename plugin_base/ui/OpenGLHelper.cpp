/*
 * attachTo switches off the component's own painting, attaches the context and listens for the
 * component's deletion. release undoes both, and `attached` lets it run more than once harmlessly.
 * detach also clears `enabled`, and a deleted component releases the context itself.
 */
#include "plugin_base/ui/OpenGLHelper.h"

namespace kvb
{
OpenGLHelper::~OpenGLHelper()
{
    if (target != nullptr && attached)
        release();
}

void OpenGLHelper::attachTo (juce::Component& component)
{
    // Attaching to a second component first releases the first one.
    if (attached)
        release();
    target = &component;
    enabled = true;
    context.setComponentPaintingEnabled (false);
    context.attachTo (component);
    component.addComponentListener (this);
    attached = true;
}

void OpenGLHelper::release()
{
    if (! attached)
        return;
    attached = false;
    context.detach();
    if (target != nullptr)
        target->removeComponentListener (this);
}

void OpenGLHelper::detach()
{
    enabled = false;
    release();
}

void OpenGLHelper::componentBeingDeleted (juce::Component&)
{
    release();
}

void OpenGLHelper::queryGlVersion (int& major, int& minor, std::atomic<bool>& pending)
{
    // Set before posting, so the caller sees the query as pending at once.
    pending = true;
    // With false, executeOnGLThread returns without waiting for the OpenGL thread.
    context.executeOnGLThread ([&major, &minor, &pending] (juce::OpenGLContext&)
    {
        GLint ma = 0, mi = 0;
        // Without the entry point, both versions are reported as 0.
        if (juce::gl::glGetIntegerv != nullptr)
        {
            juce::gl::glGetIntegerv (0x821B, &ma); // GL_MAJOR_VERSION
            juce::gl::glGetIntegerv (0x821C, &mi); // GL_MINOR_VERSION
        }
        major = ma;
        minor = mi;
        pending = false;
    }, false);
}

juce::String OpenGLHelper::getGlString (juce::uint32 name)
{
    if (juce::gl::glGetString == nullptr)
        return {};
    const auto* text = juce::gl::glGetString ((GLenum) name);
    // A null result from glGetString gives an empty string.
    return text != nullptr ? juce::String (reinterpret_cast<const char*> (text)) : juce::String();
}

} // namespace kvb
