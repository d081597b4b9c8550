/*
 * Tests the plugin's latest-version checker end to end against local scripted HTTP and TLS
 * servers. A checker is built from a function that returns the document URL and the probe URLs.
 * checkForLatestVersion asks the probes whether any network answers, then fetches the document and
 * reads the section for this system, and it reports through the listener once the message loop
 * runs. Because of that, tests pump messages until the listener's call count grows. The suite
 * covers version parsing and comparison, allowed addresses, the outcome of each document and
 * status code, size caps and deadlines, repeated requests, deletion while a check runs, and
 * settings overrides.
 */
#include <gtest/gtest.h>

#include "framework/online/OnlineUtils.h"
#include "framework/online/PluginLatestVersionChecker.h"
#include "framework/resources/SettingsFixture.h"
#include "support/MessagePump.h"
#include "support/ForeignText.h"
#include "support/ScriptedHttpServer.h"
#include "support/StuckResolver.h"
#include "support/ThreadNames.h"
#include "support/TlsTestServer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Checker = cmn::PluginLatestVersionChecker;
using Outcome = Checker::Outcome;

// Counts listener callbacks and remembers which checker sent the last one, so tests can check both
// that a result arrived and where it came from.
struct RecordingListener : Checker::Listener
{
    void latestVersionCheckFinished (Checker* c) override
    {
        ++calls;
        last = c;
    }
    int calls = 0;
    Checker* last = nullptr;
};

// Builds a document with a Windows section that must be ignored and a Linux section. The Linux
// section carries the given version, the notes Fixes and the given url, and extra is appended
// verbatim inside that object.
juce::String linuxDocument (const juce::String& version, const juce::String& url = "https://www.korvane.com/download/", const juce::String& extra = {})
{
    return "{ \"Windows\": { \"version\": \"9.9.9\", \"url\": \"https://w/\" }, \"Linux\": { \"version\": \"" + version
           + "\", \"notes\": \"Fixes\", \"url\": \"" + url + "\"" + extra + " } }";
}

struct PluginLatestVersionCheckerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;

    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        server.script ("/probe", {});
    }

    // Each checker gets fixed addresses. With no probes given, this server's scripted /probe is
    // used, so the probe step succeeds.
    std::unique_ptr<Checker> makeChecker (const juce::String& documentUrl, juce::StringArray probes = {})
    {
        if (probes.isEmpty())
            probes.add (server.url ("/probe"));
        // The lambda captures both values by copy, so the addresses outlive this call.
        return std::make_unique<Checker> ([documentUrl, probes] { return Checker::Addresses { documentUrl, probes }; });
    }

    void serve (const juce::String& path, const juce::String& body, int status = 200)
    {
        ScriptedHttpServer::Reply reply;
        reply.status = status;
        reply.body = body.toStdString();
        server.script (path, reply);
    }

    /** Starts the check and runs the message loop until the listener has heard of it. */
    static bool runCheck (Checker& checker, RecordingListener& listener, int timeoutMs = 15000)
    {
        const auto before = listener.calls;
        checker.checkForLatestVersion (&listener);
        return pumpMessagesUntil ([&] { return listener.calls > before; }, timeoutMs);
    }
};
} // namespace

TEST (PluginLatestVersionCheckerVersions, NewerComparesFieldByFieldAndInstalledIsOneZeroZero)
{
    using V = Checker::VersionNumbers;
    const auto installed = V::getInstalledVersion();
    EXPECT_EQ (installed.major, 1);
    EXPECT_EQ (installed.minor, 0);
    EXPECT_EQ (installed.patch, 0);

    // Comparison goes major first, then minor, then patch: 2.0.0 beats 1.9.9 despite the smaller
    // later fields.
    EXPECT_TRUE ((V { 1, 0, 1 }).isNewerThan (installed));
    EXPECT_TRUE ((V { 2, 0, 0 }).isNewerThan (V { 1, 9, 9 }));
    EXPECT_FALSE ((V { 1, 0, 0 }).isNewerThan (installed));
    EXPECT_FALSE ((V { 0, 9, 9 }).isNewerThan (installed));
    EXPECT_FALSE ((V { 1, 0, -1 }).isNewerThan (installed)) << "fields compare as signed ints";
}

TEST (PluginLatestVersionCheckerAddresses, DocumentNameAndFailureLines)
{
    // The root is joined with the product name and .json; the space in A B becomes an underscore.
    EXPECT_EQ (Checker::makeDocumentUrl ("https://u.example/x/", "Korvane-Grindstone"), "https://u.example/x/Korvane-Grindstone.json");
    EXPECT_EQ (Checker::makeDocumentUrl ("https://u.example/", "A B"), "https://u.example/A_B.json");
    EXPECT_EQ (Checker::getSectionName(), "Linux");

    EXPECT_EQ (Checker::describeFailure (Outcome::httpError, 404), "The update server answered with an error (HTTP 404).");
    EXPECT_EQ (Checker::describeFailure (Outcome::unreachable, -1), "The update server could not be reached.");
    EXPECT_EQ (Checker::describeFailure (Outcome::invalidDocument, 200), "The update information is not valid.");
    EXPECT_EQ (Checker::describeFailure (Outcome::noSection, 200), "There is no update information for this system.");
    // An up-to-date outcome has no failure line.
    EXPECT_TRUE (Checker::describeFailure (Outcome::upToDate, 200).isEmpty());
}

TEST (PluginLatestVersionCheckerAddresses, OnlyHttpsOrLoopbackHttpServersAreAsked)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        { "https://www.korvane.com/updates/Korvane-Grindstone.json", true },
        { "https://127.0.0.1:8443/x.json", true },
        { "http://127.0.0.1:8080/x.json", true },
        { "http://127.0.0.1/x.json", true },
        { "http://[::1]:8080/x.json", true },
        { "http://www.korvane.com/x.json", false },
        { "http://127.0.0.1.example.com/x.json", false },
        { "http://127.0.0.1@example.com/x.json", false },
        { "http://127.0.0.1:80@example.com/x.json", false },
        { "http://127.0.0.1:80a/x.json", false },
        { "ftp://127.0.0.1/x.json", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "https://host/a b", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::OnlineUtils::isAllowedServerAddress (c.address), c.allowed) << c.address;
}

TEST_F (PluginLatestVersionCheckerTest, DocumentsGiveTheirOutcomes)
{
    struct Case
    {
        const char* name;
        juce::String body;
        int status;
        Outcome expected;
        Checker::VersionNumbers version;
    };
    // A version needs three dot-separated parts, though a trailing point still reads as 2.0.0.
    // Text after the patch number or a leading letter does not fail: 1.0.0-beta reads as 1.0.0 and
    // v2.0.0 as 0.0.0. An empty version or url, a section that is not an object, non-JSON, a
    // top-level array and an empty body are all invalid. Any status but 200, a redirect included,
    // is an HTTP error.
    const std::vector<Case> cases = {
        { "same", linuxDocument ("1.0.0"), 200, Outcome::upToDate, { 1, 0, 0 } },
        { "patch", linuxDocument ("1.0.1"), 200, Outcome::newVersion, { 1, 0, 1 } },
        { "minor", linuxDocument ("1.1.0"), 200, Outcome::newVersion, { 1, 1, 0 } },
        { "major", linuxDocument ("2.0.0"), 200, Outcome::newVersion, { 2, 0, 0 } },
        { "twoParts", linuxDocument ("1.0"), 200, Outcome::invalidDocument, {} },
        { "fourParts", linuxDocument ("2.0.0.1"), 200, Outcome::invalidDocument, {} },
        { "trailingPoint", linuxDocument ("2.0."), 200, Outcome::newVersion, { 2, 0, 0 } },
        { "beta", linuxDocument ("1.0.0-beta"), 200, Outcome::upToDate, { 1, 0, 0 } },
        { "leadingLetter", linuxDocument ("v2.0.0"), 200, Outcome::upToDate, { 0, 0, 0 } },
        { "emptyVersion", linuxDocument (""), 200, Outcome::invalidDocument, {} },
        { "emptyUrl", linuxDocument ("2.0.0", ""), 200, Outcome::invalidDocument, {} },
        { "onlyWindows", "{ \"Windows\": { \"version\": \"2.0.0\", \"url\": \"https://w/\" } }", 200, Outcome::noSection, {} },
        { "sectionNotObject", "{ \"Linux\": \"2.0.0\" }", 200, Outcome::invalidDocument, {} },
        { "notJson", "<html>2.0.0</html>", 200, Outcome::invalidDocument, {} },
        { "array", "[ { \"Linux\": { \"version\": \"2.0.0\", \"url\": \"https://w/\" } } ]", 200, Outcome::invalidDocument, {} },
        { "empty", "", 200, Outcome::invalidDocument, {} },
        // Just under the size cap, nested deeper than any thread's stack lets JUCE's parser go.
        { "nestedDeep", juce::String::repeatedString ("[", 1000000), 200, Outcome::invalidDocument, {} },
        { "moved", linuxDocument ("2.0.0"), 301, Outcome::httpError, {} },
        { "missing", "no", 404, Outcome::httpError, {} },
        { "serverError", linuxDocument ("2.0.0"), 500, Outcome::httpError, {} },
        { "badRequest", linuxDocument ("2.0.0"), 400, Outcome::httpError, {} },
    };

    // All at once: each check waits a second before it hands its result over.
    std::vector<std::unique_ptr<Checker>> checkers;
    // The listeners are sized once up front, so their addresses stay stable while the checkers
    // hold pointers to them.
    std::vector<RecordingListener> listeners (cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const juce::String path = juce::String ("/") + cases[i].name + ".json";
        serve (path, cases[i].body, cases[i].status);
        checkers.push_back (makeChecker (server.url (path)));
        checkers.back()->checkForLatestVersion (&listeners[i]);
    }
    // Waits for every listener, not just one, for up to 30 s, since all the checks run at the same
    // time.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (auto& l : listeners)
            if (l.calls == 0)
                return false;
        return true;
    }, 30000));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& checker = *checkers[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (listeners[i].calls, 1);
        EXPECT_EQ (listeners[i].last, &checker);
        EXPECT_EQ ((int) checker.getOutcome(), (int) c.expected);
        // The raw status is kept for every case, so a 301 and a 404 can be told apart.
        EXPECT_EQ (checker.getStatusCode(), c.status);
        EXPECT_TRUE (checker.isCheckDone());
        EXPECT_EQ (checker.isNewVersionAvailable(), c.expected == Outcome::newVersion);
        // Exactly one request per document: the checker neither retries nor reads it twice.
        EXPECT_EQ (server.requestCount (juce::String ("/") + c.name + ".json"), 1);
        if (c.expected == Outcome::newVersion || c.expected == Outcome::upToDate)
        {
            EXPECT_EQ (checker.getLatestVersion().major, c.version.major);
            EXPECT_EQ (checker.getLatestVersion().minor, c.version.minor);
            EXPECT_EQ (checker.getLatestVersion().patch, c.version.patch);
        }
        if (c.expected == Outcome::newVersion)
        {
            EXPECT_EQ (checker.getLatestUrl(), "https://www.korvane.com/download/");
            EXPECT_EQ (checker.getReleaseNotes(), "Fixes");
        }
        else
        {
            // Every outcome other than newVersion leaves the URL empty, even upToDate, whose
            // document did carry one.
            EXPECT_TRUE (checker.getLatestUrl().isEmpty());
        }
    }
}

// A reply whose text is not UTF-8 (a server that writes Latin-1 or cp1252): read to its end and
// no further, the notes shown readable, the version's numbers read where they stand.
TEST_F (PluginLatestVersionCheckerTest, ReplyTextThatIsNotUtf8ReadsAsLatin1)
{
    // Each row supplies raw bytes that are not UTF-8, along with the text they should read as.
    const auto& rows = foreignText::rows();
    std::vector<std::unique_ptr<Checker>> checkers;
    std::vector<RecordingListener> listeners (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto path = juce::String ("/foreign_") + rows[i].name + ".json";
        ScriptedHttpServer::Reply reply;
        // The same bytes follow the version number and fill the notes. The version must still read
        // as 2.0.1 with the trailing bytes ignored, and the notes must come back as the row's
        // readable text.
        reply.body = "{ \"Linux\": { \"version\": \"2.0.1 " + rows[i].bytes + "\", \"notes\": \"" + rows[i].bytes
                     + "\", \"url\": \"https://www.korvane.com/download/\" } }";
        server.script (path, reply);
        checkers.push_back (makeChecker (server.url (path)));
        checkers.back()->checkForLatestVersion (&listeners[i]);
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::all_of (listeners.begin(), listeners.end(), [] (auto& l) { return l.calls > 0; }); },
                                    30000));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        const auto& checker = *checkers[i];
        EXPECT_EQ ((int) checker.getOutcome(), (int) Outcome::newVersion);
        EXPECT_EQ (checker.getReleaseNotes().toStdString(), rows[i].readable);
        EXPECT_EQ (checker.getLatestVersion().patch, 1);
    }
}

TEST_F (PluginLatestVersionCheckerTest, SizeIsReadAsNumberOrText)
{
    const std::pair<const char*, juce::String> cases[] = {
        { "/number.json", linuxDocument ("2.0.0", "https://k/", ", \"size\": 123456789012") },
        { "/text.json", linuxDocument ("2.0.0", "https://k/", ", \"size\": \"123456789012 bytes\"") },
        { "/negative.json", linuxDocument ("2.0.0", "https://k/", ", \"size\": -5") },
    };
    // A number, or a text that starts with digits, gives the size. 123456789012 needs more than 32
    // bits, so 64-bit reading is checked, and a negative size reads as 0.
    const juce::int64 expected[] = { 123456789012LL, 123456789012LL, 0 };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        serve (cases[i].first, cases[i].second);
        auto checker = makeChecker (server.url (cases[i].first));
        RecordingListener listener;
        ASSERT_TRUE (runCheck (*checker, listener)) << cases[i].first;
        EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::newVersion) << cases[i].first;
        EXPECT_EQ (checker->getLatestSize(), expected[i]) << cases[i].first;
    }
}

TEST_F (PluginLatestVersionCheckerTest, EndlessBodyFailsAtTheSizeCap)
{
    ScriptedHttpServer::Reply endless;
    endless.kind = ScriptedHttpServer::Reply::Body::endless;
    // The reply never closes its JSON and keeps sending, so only the reader's size cap can end it.
    // Hitting the cap gives invalidDocument, not unreachable.
    endless.body = "{ \"Linux\": { \"notes\": \"" + std::string (65536, 'n');
    server.script ("/endless.json", endless);

    auto checker = makeChecker (server.url ("/endless.json"));
    RecordingListener listener;
    ASSERT_TRUE (runCheck (*checker, listener, 30000));
    EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::invalidDocument);
    EXPECT_FALSE (checker->isNewVersionAvailable());
}

TEST_F (PluginLatestVersionCheckerTest, DrippingBodyIsCutAtTheDeadline)
{
    // Fast enough for libcurl's floor of 100 bytes/s, far too slow to finish.
    server.script ("/slow.json", ScriptedHttpServer::Reply::drip (100000, 5));

    auto checker = makeChecker (server.url ("/slow.json"));
    RecordingListener listener;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (runCheck (*checker, listener, 40000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::unreachable);
    // The check must last at least the body deadline, which shows that the deadline ended it, and
    // must finish within 10 s after that.
    EXPECT_GE (elapsed, (double) Checker::bodyDeadlineMs);
    EXPECT_LT (elapsed, Checker::bodyDeadlineMs + 10000.0);
}

TEST_F (PluginLatestVersionCheckerTest, UnreachableOrForbiddenServerFails)
{
    struct Case
    {
        juce::String documentUrl;
    };
    // Every address here must end as unreachable without any request: a closed port, plain http to
    // localhost (not a literal loopback address), a file URL, and an empty address.
    const juce::String documents[] = {
        "http://127.0.0.1:" + juce::String (ScriptedHttpServer::closedPort()) + "/Korvane-Grindstone.json",
        // Plain http to anything but loopback is never asked.
        "http://localhost:" + juce::String (server.port()) + "/doc.json",
        "file:///etc/hostname",
        "",
    };
    serve ("/doc.json", linuxDocument ("2.0.0"));
    for (const auto& document : documents)
    {
        auto checker = makeChecker (document);
        RecordingListener listener;
        ASSERT_TRUE (runCheck (*checker, listener)) << document;
        EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::unreachable) << document;
    }
    // No request at all proves the localhost address was refused before connecting, though the
    // server would have answered it.
    EXPECT_EQ (server.requestCount ("/doc.json"), 0);
}

TEST_F (PluginLatestVersionCheckerTest, ClosedProbePortsReportNoInternetAndAskNoServer)
{
    serve ("/doc.json", linuxDocument ("2.0.0"));
    const auto closed = "http://127.0.0.1:" + juce::String (ScriptedHttpServer::closedPort()) + "/";
    // With four closed probes, no probe answers, so the outcome is noInternet and the document is
    // never fetched.
    auto checker = makeChecker (server.url ("/doc.json"), { closed, closed, closed, closed });
    RecordingListener listener;
    ASSERT_TRUE (runCheck (*checker, listener, 20000));
    EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::noInternet);
    EXPECT_EQ (server.requestCount ("/doc.json"), 0);
    // This server's /probe is not among the probes here, so it too is never asked.
    EXPECT_EQ (server.requestCount ("/probe"), 0);
}

TEST_F (PluginLatestVersionCheckerTest, SecondRequestWhileRunningSendsNothingAndANewCheckFollowsTheResult)
{
    serve ("/doc.json", linuxDocument ("2.0.0"));
    auto checker = makeChecker (server.url ("/doc.json"));
    RecordingListener listener;

    checker->checkForLatestVersion (&listener);
    EXPECT_TRUE (checker->isCheckInProgress());
    // Called again while running: this call neither starts a new check nor adds the listener a
    // second time.
    checker->checkForLatestVersion (&listener);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls > 0; }, 15000));
    // The second request started nothing, so nothing else arrives.
    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (listener.calls, 1) << "the listener is added once";
    EXPECT_EQ (server.requestCount ("/doc.json"), 1);
    EXPECT_FALSE (checker->isCheckInProgress());

    // Once the first result is in, a new call does start a fresh check, with a second request and
    // a second callback.
    ASSERT_TRUE (runCheck (*checker, listener));
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (server.requestCount ("/doc.json"), 2);
}

TEST_F (PluginLatestVersionCheckerTest, DeletingDuringADrippingAnswerReturnsQuicklyAndTellsNoOne)
{
    server.script ("/slow.json", ScriptedHttpServer::Reply::drip (100000, 5));

    auto checker = makeChecker (server.url ("/slow.json"));
    RecordingListener listener;
    checker->checkForLatestVersion (&listener);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount ("/slow.json") > 0; }, 10000));
    // Gives the drip time to start sending before the checker is deleted.
    pumpMessagesUntil ([] { return false; }, 300);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    // Deletion must not wait for the slow body; 2 s is far below the body deadline.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (listener.calls, 0);
}

// A worker held by a network call (a name the resolver does not answer, a server that never
// answers) is left to end on its own: deleting the checker returns at once, and the worker,
// when the call returns, tells no one and touches nothing of the checker (ASan).
TEST_F (PluginLatestVersionCheckerTest, DeletingWhileTheNetworkHoldsTheWorkerReturnsAtOnce)
{
    ScriptedHttpServer::Reply silent;
    silent.kind = ScriptedHttpServer::Reply::Body::silent;
    server.script ("/silent", silent);
    serve ("/doc.json", linuxDocument ("2.0.0"));
    // Gets http or https in front below; StuckResolver::name is a host whose lookup stays blocked
    // while the resolver is held.
    const auto stuck = juce::String ("://") + StuckResolver::name + "/";

    struct Case
    {
        const char* name;
        juce::String document, probe;
        bool resolving;
    };
    const Case cases[] = {
        { "probe name unresolved", server.url ("/doc.json"), "http" + stuck, true },
        { "document name unresolved", "https" + stuck + "doc.json", server.url ("/probe"), true },
        { "probe server silent", server.url ("/doc.json"), server.url ("/silent"), false },
        { "document server silent", server.url ("/silent"), server.url ("/probe"), false },
    };
    // True once no thread with the checker's worker name remains.
    const auto noWorker = [] {
        for (const auto& [tid, name] : listThreadNames())
            if (name == "VersionCheker")
                return false;
        return true;
    };

    auto& resolver = StuckResolver::get();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resolver.hold();
        const auto silentBefore = server.requestCount ("/silent");
        auto checker = makeChecker (c.document, { c.probe });
        RecordingListener listener;
        checker->checkForLatestVersion (&listener);
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            // Waits until the worker is blocked, either on a waiting lookup in the resolving cases
            // or on a request to the silent path.
            return c.resolving ? resolver.lookupsWaiting() > 0 : server.requestCount ("/silent") > silentBefore;
        }, 15000));
        pumpMessagesUntil ([] { return false; }, 100);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (elapsed, 1000.0);
        if (c.resolving)
        {
            EXPECT_EQ (resolver.lookupsWaiting(), 1) << "the deletion waited for the lookup";
        }

        // Releasing lets the blocked call return, so the abandoned worker can finish; the test
        // then checks that it sent no callback.
        resolver.release();
        EXPECT_TRUE (pumpMessagesUntil (noWorker, 20000)) << "the worker ends when its call returns";
        pumpMessagesUntil ([] { return false; }, 200);
        EXPECT_EQ (listener.calls, 0);
    }
}

TEST_F (PluginLatestVersionCheckerTest, DeletingWhileTheResultWaitsTellsNoOne)
{
    serve ("/doc.json", linuxDocument ("2.0.0"));
    auto checker = makeChecker (server.url ("/doc.json"));
    RecordingListener listener;
    checker->checkForLatestVersion (&listener);
    // Waits for the worker thread to finish, so its result is queued for the message loop but not
    // yet delivered when the checker is deleted.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! checker->isThreadRunning(); }, 10000));
    checker.reset();
    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (PluginLatestVersionCheckerTest, SelfSignedHttpsServerIsNotTrusted)
{
    TlsTestServer tls;
    ASSERT_TRUE (tls.start()) << tls.failure();
    // The TLS server's certificate is self-signed, so the handshake must fail and the outcome must
    // be unreachable.
    auto checker = makeChecker (tls.url ("/Korvane-Grindstone.json"));
    RecordingListener listener;
    ASSERT_TRUE (runCheck (*checker, listener));
    EXPECT_EQ ((int) checker->getOutcome(), (int) Outcome::unreachable);
    EXPECT_EQ (tls.requestCount(), 0) << "no request got past the handshake";
}

namespace
{
struct PluginLatestVersionCheckerSettingsTest : SettingsFixture
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (PluginLatestVersionCheckerSettingsTest, ProductAddressesUnlessTheSettingsFileOverridesThem)
{
    auto settings = start();
    // With no overrides: the product's https document and four probes, the first plain http and
    // the last https ending in a slash.
    const auto defaults = Checker::configuredAddresses();
    EXPECT_EQ (defaults.documentUrl, "https://www.korvane.com/updates/Korvane-Grindstone.json");
    ASSERT_EQ (defaults.probeUrls.size(), 4);
    EXPECT_TRUE (defaults.probeUrls[0].startsWith ("http://"));
    EXPECT_TRUE (defaults.probeUrls[3].startsWith ("https://") && defaults.probeUrls[3].endsWithChar ('/'));
    EXPECT_TRUE (cmn::OnlineUtils::isAllowedServerAddress (defaults.documentUrl));

    settings->setValue (cmn::OnlineUtils::updateServerRootKey, "http://127.0.0.1:8080/mirror/");
    // The probe list is split on whitespace, and the surrounding spaces and tabs are trimmed away.
    settings->setValue (cmn::OnlineUtils::probeUrlsKey, "  http://127.0.0.1:1/ \t http://127.0.0.1:2/  ");
    const auto overridden = Checker::configuredAddresses();
    EXPECT_EQ (overridden.documentUrl, "http://127.0.0.1:8080/mirror/Korvane-Grindstone.json");
    EXPECT_EQ (overridden.probeUrls, juce::StringArray ("http://127.0.0.1:1/", "http://127.0.0.1:2/"));

    // A blank or whitespace-only value is ignored, which brings the defaults back.
    settings->setValue (cmn::OnlineUtils::updateServerRootKey, "   ");
    settings->setValue (cmn::OnlineUtils::probeUrlsKey, "");
    EXPECT_EQ (Checker::configuredAddresses().documentUrl, defaults.documentUrl) << "blank falls back";
    EXPECT_EQ (Checker::configuredAddresses().probeUrls, defaults.probeUrls);
    release (settings);
}

TEST_F (PluginLatestVersionCheckerSettingsTest, EachCheckReadsTheSettingsAnew)
{
    NoProxyEnvironment noProxy;
    ScriptedHttpServer first, second;
    for (auto* s : { &first, &second })
    {
        s->script ("/probe", {});
        ScriptedHttpServer::Reply document;
        document.body = linuxDocument ("2.0.0").toStdString();
        s->script ("/Korvane-Grindstone.json", document);
    }

    auto settings = start();
    // The default-constructed checker takes its addresses from the settings. The loop repoints
    // them between checks, so a second request to the second server shows the addresses are read
    // again on each check.
    Checker checker;
    RecordingListener listener;
    for (auto* s : { &first, &second })
    {
        settings->setValue (cmn::OnlineUtils::updateServerRootKey, s->url ("/"));
        settings->setValue (cmn::OnlineUtils::probeUrlsKey, s->url ("/probe"));
        const auto before = listener.calls;
        checker.checkForLatestVersion (&listener);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls > before; }, 15000));
        EXPECT_EQ ((int) checker.getOutcome(), (int) Outcome::newVersion);
    }
    EXPECT_EQ (first.requestCount ("/Korvane-Grindstone.json"), 1);
    EXPECT_EQ (second.requestCount ("/Korvane-Grindstone.json"), 1);
    EXPECT_EQ (second.requestCount ("/probe"), 1);
    release (settings);
}

TEST (PluginLatestVersionCheckerTexts, BoxTextsNameTheProductAndTheReason)
{
    // Failures start with a line naming the product, followed by describeFailure's line after a
    // newline; upToDate gets a sentence of its own.
    EXPECT_EQ (Checker::describeOutcome (Outcome::upToDate, 200, "Korvane-Grindstone"), "The current version of \"Korvane-Grindstone\" is up to date.");
    EXPECT_EQ (Checker::describeOutcome (Outcome::httpError, 301, "Korvane-Grindstone"),
               "Unable to check for the latest version of \"Korvane-Grindstone\".\nThe update server answered with an error (HTTP 301).");
    EXPECT_EQ (Checker::describeOutcome (Outcome::noSection, 200, "K"),
               "Unable to check for the latest version of \"K\".\nThere is no update information for this system.");
    EXPECT_TRUE (Checker::describeOutcome (Outcome::noInternet, -1, "K").startsWith ("No internet sites seem to be accessible"));
    EXPECT_TRUE (Checker::describeOutcome (Outcome::noInternet, -1, "K").endsWith ("isn't blocking your web connection."));
}
