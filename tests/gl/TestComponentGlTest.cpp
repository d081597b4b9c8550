/*
 * Checks that an OpenGL test component puts its context to work once it is on the desktop, and
 * detaches it before the component is gone. The renderer counts creation, frames and closing with
 * atomics, because the context calls it on its own thread.
 */
#include <gtest/gtest.h>

#include "plugin_base/ui/TestComponent.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include <atomic>

namespace
{
/** Counts the context's life on its own thread. */
struct CountingRenderer : juce::OpenGLRenderer
{
    std::atomic<int> created { 0 }, frames { 0 }, closed { 0 };
    void newOpenGLContextCreated() override { ++created; }
    void renderOpenGL() override { ++frames; }
    void openGLContextClosing() override { ++closed; }
};
} // namespace

TEST (TestComponent, OnScreenItsContextComesAliveAndGoesBeforeTheComponent)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    CountingRenderer renderer;
    juce::OpenGLContext context;
    context.setRenderer (&renderer);
    auto probe = kvb::createOpenGLTestComp (context);
    probe->setSize (32, 32);
    probe->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    probe->setVisible (true);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return renderer.frames.load() > 0; }, 10000)) << "the probe's context draws";
    EXPECT_EQ (renderer.created.load(), 1);

    probe.reset();
    // Read right after the reset with no pumping, so the context must close during the component's
    // own destruction.
    EXPECT_EQ (renderer.closed.load(), 1) << "closed while the component still existed";
    EXPECT_EQ (context.getTargetComponent(), nullptr);
}
