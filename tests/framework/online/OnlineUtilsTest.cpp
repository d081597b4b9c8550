/*
 * Tests the reachability helpers against two local scripted HTTP servers and a port with no
 * listener. isUrlReachable counts any HTTP answer as reachable, including 404 and 500, and it
 * follows redirects. isInternetAvailable tries addresses in order and stops at the first one that
 * answers. The fixture turns proxies off so requests go straight to the local servers, and SetUp
 * fails the test if either server is not listening.
 */
#include <gtest/gtest.h>

#include "framework/online/OnlineUtils.h"
#include "support/ScriptedHttpServer.h"

namespace
{
struct OnlineUtilsTest : ::testing::Test
{
    NoProxyEnvironment noProxy;
    ScriptedHttpServer first, second;

    void SetUp() override
    {
        ASSERT_TRUE (first.isListening());
        ASSERT_TRUE (second.isListening());
    }

    // Loopback URL on the port the server helper reports as closed, so the connection is refused.
    static juce::String closedAddress() { return "http://127.0.0.1:" + juce::String (ScriptedHttpServer::closedPort()) + "/"; }
};
} // namespace

TEST_F (OnlineUtilsTest, AnyAnswerIsReachableNoListenerIsNot)
{
    first.script ("/ok", {});
    ScriptedHttpServer::Reply error;
    error.status = 500;
    first.script ("/error", error);

    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (juce::URL (first.url ("/ok")), 2000));
    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (juce::URL (first.url ("/unscripted")), 2000)) << "a 404 is an answer";
    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (juce::URL (first.url ("/error")), 2000));
    EXPECT_FALSE (cmn::OnlineUtils::isUrlReachable (juce::URL (closedAddress()), 2000));
    // Three requests, not four: the closed address never reaches the first server.
    EXPECT_EQ (first.requestCount(), 3);

    ScriptedHttpServer::Reply moved;
    moved.status = 301;
    moved.headers.set ("Location", second.url ("/moved-here"));
    first.script ("/moved", moved);
    second.script ("/moved-here", {});
    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (juce::URL (first.url ("/moved")), 2000));
    EXPECT_EQ (second.requestCount ("/moved-here"), 1) << "redirects are followed";
}

TEST_F (OnlineUtilsTest, FirstAnswerWinsAndLaterAddressesAreNotAsked)
{
    // A 404 answers as well as a 200 does.
    EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable ({ closedAddress(), first.url ("/missing"), second.url ("/"), second.url ("/") }));
    // The closed address fails, the 404 from first ends the search, and second is never contacted
    // even though it appears twice.
    EXPECT_EQ (first.requestCount ("/missing"), 1);
    EXPECT_EQ (second.requestCount(), 0);
}

TEST_F (OnlineUtilsTest, FourClosedPortsGiveFalse)
{
    EXPECT_FALSE (cmn::OnlineUtils::isInternetAvailable ({ closedAddress(), closedAddress(), closedAddress(), closedAddress() }));
}

TEST_F (OnlineUtilsTest, SilentListenerGivesUpAfterTheTimeOut)
{
    ScriptedHttpServer::Reply silent;
    silent.kind = ScriptedHttpServer::Reply::Body::silent;
    first.script ("/", silent);
    second.script ("/", {});

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The first server takes the request but never replies, so the call must time out on it before
    // asking second.
    EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable ({ first.url ("/"), second.url ("/") })) << "the next address is tried";
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (first.requestCount ("/"), 1);
    EXPECT_EQ (second.requestCount ("/"), 1);
    // About 2 s; the bound leaves room for a loaded machine.
    EXPECT_GE (elapsed, 1500.0);
    EXPECT_LT (elapsed, 10000.0);
}
