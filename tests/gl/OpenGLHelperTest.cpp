/*
 * Attaches an OpenGL helper to a small desktop component and runs a version query that completes
 * on the OpenGL thread. It then deletes the component to check that the helper detaches by itself,
 * while its enabled state stays until detach is called.
 */
#include <gtest/gtest.h>

#include "plugin_base/ui/OpenGLHelper.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

TEST (OpenGLHelper, TheVersionQueryReturnsAndTheHelperLetsGoOfADyingTarget)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    kvb::OpenGLHelper helper;
    auto target = std::make_unique<juce::Component>();
    target->setSize (64, 64);
    target->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    target->setVisible (true);
    helper.attachTo (*target);
    EXPECT_TRUE (helper.isAttached());

    // Starting at -1 makes both checks fail unless the query wrote the two numbers.
    int major = -1, minor = -1;
    std::atomic<bool> pending { true };
    helper.queryGlVersion (major, minor, pending);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! pending.load(); }, 10000)) << "the query ran on the OpenGL thread";
    EXPECT_GE (major, 0);
    EXPECT_GE (minor, 0);

    target.reset();
    EXPECT_FALSE (helper.isAttached()) << "detached as its target went";
    EXPECT_TRUE (helper.isEnabled()) << "the owner's wish stays";
    helper.detach();
    EXPECT_FALSE (helper.isEnabled());
}
