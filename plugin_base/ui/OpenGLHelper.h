#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace kvb
{
/** Ties an OpenGL context to a component for as long as the component lives, and asks the
    context for the OpenGL version. Message thread, except the queries' work, which runs on the
    OpenGL thread. */
class OpenGLHelper : public juce::ComponentListener
{
public:
    OpenGLHelper() = default;
    ~OpenGLHelper() override;

    /** Attaches the context to the target and follows the target's life. */
    void attachTo (juce::Component& target);
    /** Switches OpenGL off. */
    void detach();
    void componentBeingDeleted (juce::Component& component) override;

    /** Posts the version query to the OpenGL thread: the two ints are written there, then the
        flag is cleared. The caller keeps all three alive until the flag is clear. */
    void queryGlVersion (int& major, int& minor, std::atomic<bool>& pending);
    /** The text of glGetString for the name (GL_VENDOR ...); empty without the entry point.
        OpenGL thread only. */
    static juce::String getGlString (juce::uint32 name);

    bool isAttached() const noexcept { return attached; }
    bool isEnabled() const noexcept { return enabled; }
    juce::OpenGLContext& getContext() noexcept { return context; }

private:
    void release();

    juce::Component::SafePointer<juce::Component> target;
    bool attached = false;
    bool enabled = false;
    juce::OpenGLContext context;
};

} // namespace kvb
