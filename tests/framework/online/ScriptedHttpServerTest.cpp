/*
 * Checks the scripted HTTP test server with a real juce::WebInputStream client: the scripted
 * status, headers and body, a 404 for unscripted paths, and request counts per path and in total.
 * It also covers bodies that end early, drip in pieces or never end. Each test scripts replies by
 * path on its own server, then opens streams through the fixture's open helper.
 */
#include <gtest/gtest.h>

#include "support/ScriptedHttpServer.h"

// The shared test server itself: what the network tests script must reach the client as told.
namespace
{
struct ScriptedHttpServerTest : ::testing::Test
{
    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;

    std::unique_ptr<juce::WebInputStream> open (const juce::String& path)
    {
        // Uses GET, since the second argument false means no POST.
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (server.url (path)), false);
        stream->withConnectionTimeout (5000);
        // Returns null when the connection fails, so tests can assert on the stream before reading
        // from it.
        return stream->connect (nullptr) ? std::move (stream) : nullptr;
    }
};
} // namespace

TEST_F (ScriptedHttpServerTest, StatusHeadersAndBodyAsScripted)
{
    ScriptedHttpServer::Reply reply;
    reply.status = 503;
    reply.headers.set ("X-Scripted", "yes");
    reply.body = "{\"a\":1}";
    server.script ("/doc.json", reply);

    auto stream = open ("/doc.json");
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getStatusCode(), 503);
    EXPECT_EQ (stream->getResponseHeaders()["X-Scripted"], "yes");
    EXPECT_EQ (stream->readEntireStreamAsString(), "{\"a\":1}");

    auto missing = open ("/other");
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (missing->getStatusCode(), 404);

    EXPECT_EQ (server.requestCount ("/doc.json"), 1);
    EXPECT_EQ (server.requestCount ("/other"), 1);
    EXPECT_EQ (server.requestCount(), 2);
}

TEST_F (ScriptedHttpServerTest, EarlyCloseDripAndEndlessBodies)
{
    ScriptedHttpServer::Reply early;
    early.body = "short";
    early.declaredLength = 100;
    server.script ("/early", early);

    ScriptedHttpServer::Reply drip;
    drip.kind = ScriptedHttpServer::Reply::Body::dripping;
    drip.body = "drip";
    drip.dripIntervalMs = 20;
    server.script ("/drip", drip);

    ScriptedHttpServer::Reply endless;
    endless.kind = ScriptedHttpServer::Reply::Body::endless;
    server.script ("/endless", endless);

    auto earlyStream = open ("/early");
    ASSERT_NE (earlyStream, nullptr);
    // The declared length of 100 is reported even though only 5 body bytes follow.
    EXPECT_EQ (earlyStream->getTotalLength(), 100);
    char buffer[256] {};
    int got = 0;
    // Reads until read returns zero or less, each time asking for no more than the declared length
    // leaves.
    for (int n; (n = earlyStream->read (buffer + got, 100 - got)) > 0;)
        got += n;
    EXPECT_EQ (juce::String (buffer, (size_t) got), "short") << "the connection closes before the declared length";

    auto dripStream = open ("/drip");
    ASSERT_NE (dripStream, nullptr);
    EXPECT_EQ (dripStream->readEntireStreamAsString(), "drip");

    auto endlessStream = open ("/endless");
    ASSERT_NE (endlessStream, nullptr);
    juce::int64 total = 0;
    std::vector<char> chunk (65536);
    // Reads 2 MiB in 64 KiB chunks. Every read must return data, which shows the body keeps
    // flowing past any fixed size.
    while (total < 2 * 1024 * 1024)
    {
        const auto n = endlessStream->read (chunk.data(), (int) chunk.size());
        ASSERT_GT (n, 0) << "still sending after " << total << " bytes";
        total += n;
    }
    endlessStream.reset(); // the server stops writing when the client goes
}
