#pragma once

#include <juce_opengl/juce_opengl.h>

#include <memory>

namespace kvb
{
/** A component that carries an OpenGL context for a probe: put it on screen and see whether
    the context comes alive. It holds a reference to the context, which the caller owns and
    keeps alive longer, and detaches it before it goes itself. Message thread. */
class TestComponent : public juce::Component
{
public:
    explicit TestComponent (juce::OpenGLContext& context);
    ~TestComponent() override;

    juce::OpenGLContext& getContext() const noexcept { return context; }

private:
    juce::OpenGLContext& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestComponent)
};

/** A test component with `context` attached to it. */
std::unique_ptr<TestComponent> createOpenGLTestComp (juce::OpenGLContext& context);

} // namespace kvb
