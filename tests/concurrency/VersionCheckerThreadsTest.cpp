#include <gtest/gtest.h>

#include "framework/online/PluginLatestVersionChecker.h"
#include "support/MessagePump.h"
#include "support/ScriptedHttpServer.h"
#include "support/StuckResolver.h"
#include "support/ThreadNames.h"

#include <memory>

// The checker's worker writes the result that the message thread reads a second later, and the
// editor may delete the checker at any moment. Built with ThreadSanitizer (KG_TSAN), these runs
// must give no race report.
namespace
{
using Checker = cmn::PluginLatestVersionChecker;

struct ReadingListener : Checker::Listener
{
    void latestVersionCheckFinished (Checker* c) override
    {
        // Everything the worker wrote, read on the message thread.
        seen += c->getLatestUrl().length() + c->getReleaseNotes().length() + c->getStatusCode() + (int) c->getLatestSize()
                + (c->isCheckDone() ? 1 : 0) + (c->getResponse().isObject() ? 1 : 0) + c->getLatestVersion().major;
        ++calls;
    }
    int calls = 0;
    juce::int64 seen = 0;
};
} // namespace

TEST (VersionCheckerThreads, ResultsCrossToTheMessageThreadAndDeletionStopsTheWorker)
{
    juce::ScopedJuceInitialiser_GUI gui;
    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;
    server.script ("/probe", {});
    ScriptedHttpServer::Reply document;
    document.body = "{ \"Linux\": { \"version\": \"2.0.0\", \"notes\": \"n\", \"url\": \"https://k/\", \"size\": 12 } }";
    server.script ("/doc.json", document);
    server.script ("/slow.json", ScriptedHttpServer::Reply::drip (100000, 2));

    const auto addressesOf = [&server] (const char* path) {
        const Checker::Addresses a { server.url (path), { server.url ("/probe") } };
        return [a] { return a; };
    };

    Checker checker (addressesOf ("/doc.json"));
    ReadingListener listener;
    for (int i = 1; i <= 3; ++i)
    {
        checker.checkForLatestVersion (&listener);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls == i; }, 20000));
    }
    EXPECT_TRUE (checker.isNewVersionAvailable());
    EXPECT_EQ (server.requestCount ("/doc.json"), 3);

    // Deleted while the worker reads, and while the result waits for the message thread.
    for (int i = 0; i < 3; ++i)
    {
        auto slow = std::make_unique<Checker> (addressesOf ("/slow.json"));
        slow->checkForLatestVersion (&listener);
        pumpMessagesUntil ([] { return false; }, 100 + 200 * i);
        slow.reset();
    }
    auto quick = std::make_unique<Checker> (addressesOf ("/doc.json"));
    quick->checkForLatestVersion (&listener);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! quick->isThreadRunning(); }, 20000));
    quick.reset();
    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (listener.calls, 3) << "no deleted checker told anyone";
}

// A worker held by a name lookup is left running when the checker goes; when the lookup fails
// at last, it hands nothing to the deleted checker and tells no one.
TEST (VersionCheckerThreads, WorkerLeftInALookupTouchesNothingOfTheDeletedChecker)
{
    juce::ScopedJuceInitialiser_GUI gui;
    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;
    server.script ("/probe", {});
    const auto stuck = juce::String ("://") + StuckResolver::name + "/";
    const Checker::Addresses cases[] = {
        { server.url ("/doc.json"), { "http" + stuck } },
        { "https" + stuck + "doc.json", { server.url ("/probe") } },
    };
    const auto noWorker = [] {
        for (const auto& [tid, name] : listThreadNames())
            if (name == "VersionCheker")
                return false;
        return true;
    };

    auto& resolver = StuckResolver::get();
    ReadingListener listener;
    for (const auto& addresses : cases)
    {
        resolver.hold();
        auto checker = std::make_unique<Checker> ([addresses] { return addresses; });
        checker->checkForLatestVersion (&listener);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return resolver.lookupsWaiting() > 0; }, 15000));
        checker.reset();
        EXPECT_EQ (resolver.lookupsWaiting(), 1) << "the deletion did not wait for the lookup";
        resolver.release();
        EXPECT_TRUE (pumpMessagesUntil (noWorker, 20000));
    }
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (listener.calls, 0);
}
