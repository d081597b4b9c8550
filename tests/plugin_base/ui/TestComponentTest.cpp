/*
 * Checks that createOpenGLTestComp attaches the given context to the component it makes, and that
 * destroying the component detaches the context only while the context still targets it.
 */
#include "plugin_base/ui/TestComponent.h"

#include <gtest/gtest.h>

TEST (TestComponent, HoldsItsContextAttachedAndDetachesItFirstWhenDestroyed)
{
    juce::OpenGLContext context;
    auto component = kvb::createOpenGLTestComp (context);
    ASSERT_NE (component, nullptr);
    EXPECT_EQ (&component->getContext(), &context);
    EXPECT_EQ (context.getTargetComponent(), component.get());

    component.reset();
    EXPECT_EQ (context.getTargetComponent(), nullptr) << "detached as the component went";

    // A context moved on to another target is left alone.
    auto first = kvb::createOpenGLTestComp (context);
    juce::Component other;
    context.attachTo (other);
    first.reset();
    EXPECT_EQ (context.getTargetComponent(), &other);
    // The context is left targeting nothing before it goes out of scope, since `other` is
    // destroyed before it.
    context.detach();
}
