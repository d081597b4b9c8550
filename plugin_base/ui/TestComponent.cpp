#include "plugin_base/ui/TestComponent.h"

namespace kvb
{
TestComponent::TestComponent (juce::OpenGLContext& c) : context (c)
{
    setOpaque (true);
}

TestComponent::~TestComponent()
{
    // Before the component goes: a context left attached would render into a dead target.
    if (context.getTargetComponent() == this)
        context.detach();
}

std::unique_ptr<TestComponent> createOpenGLTestComp (juce::OpenGLContext& context)
{
    auto component = std::make_unique<TestComponent> (context);
    context.attachTo (*component);
    return component;
}

} // namespace kvb
