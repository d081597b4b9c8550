/*
 * Tests the downloader that fetches a new version, saves it under a unique name in a target folder
 * and opens the download folder's web page instead of running the file. The pure helpers for
 * extensions, page addresses, progress text and unique names are called directly. The other tests
 * run against a local scripted HTTP server, a fake opener that records its calls and a temporary
 * target folder. A checker that has read a document with a size sets the expected length; without
 * a checker the limit is maxUnknownSize.
 */
#include <gtest/gtest.h>

#include "framework/online/PluginLatestVersionDownloader.h"
#include "support/FakeXdgOpen.h"
#include "support/MessagePump.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempFolder.h"

#include <memory>

namespace
{
using Downloader = cmn::PluginLatestVersionDownloader;
using Checker = cmn::PluginLatestVersionChecker;

struct PluginLatestVersionDownloaderTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;
    FakeXdgOpen opener;
    TempFolder target;

    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        ASSERT_TRUE (opener.installed);
    }

    /** A checker that has read a document with this download size. */
    std::unique_ptr<Checker> checkerExpecting (juce::int64 size)
    {
        ScriptedHttpServer::Reply document;
        document.body = ("{ \"Linux\": { \"version\": \"2.0.0\", \"url\": \"https://www.korvane.com/\", \"size\": "
                         + juce::String (size) + " } }").toStdString();
        server.script ("/doc.json", document);
        server.script ("/probe", {});
        // The checker gets its addresses from this callback: the document and one probe, both on
        // the local server.
        auto checker = std::make_unique<Checker> ([this] { return Checker::Addresses { server.url ("/doc.json"), { server.url ("/probe") } }; });
        struct Done : Checker::Listener
        {
            void latestVersionCheckFinished (Checker*) override { done = true; }
            bool done = false;
        } listener;
        checker->checkForLatestVersion (&listener);
        // Waits for the listener's finish call, so getLatestSize holds the document's size when it
        // is compared.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.done; }, 15000));
        EXPECT_EQ (checker->getLatestSize(), size);
        return checker;
    }

    // declaredLength lets a reply announce a length other than its body's, which the failure cases
    // rely on.
    void serve (const juce::String& path, std::string body, juce::int64 declaredLength = -1, int status = 200)
    {
        ScriptedHttpServer::Reply reply;
        reply.status = status;
        reply.body = std::move (body);
        reply.declaredLength = declaredLength;
        server.script (path, reply);
    }

    std::unique_ptr<Downloader> downloader (Checker* checker, const juce::String& address)
    {
        return std::make_unique<Downloader> (checker, juce::URL (address), target.folder);
    }

    /** Runs the download on the downloader's own thread, as its window would, without the window. */
    static void runToEnd (Downloader& d)
    {
        // The thread runs the whole download; the results are read only after it has exited,
        // within 30 s.
        d.startThread();
        ASSERT_TRUE (d.waitForThreadToExit (30000));
    }

    int filesInTarget() const { return target.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }
};
} // namespace

TEST (PluginLatestVersionDownloaderNames, ExtensionsPagesProgressAndUniqueNames)
{
    // A path with no extension gets 'msi', a trailing dot gives none, a dot in a folder name is
    // ignored, and only the last extension of 'setup.tar.gz' counts.
    const std::pair<const char*, const char*> extensions[] = {
        { "https://k.com/dl/Grindstone-2.0.0.exe", "exe" },
        { "https://k.com/dl/setup", "msi" },
        { "https://k.com/dl/setup.", "" },
        { "https://k.com/v1.2/setup", "msi" },
        { "setup.tar.gz", "gz" },
    };
    for (const auto& [address, extension] : extensions)
        EXPECT_EQ (Downloader::extensionFor (address), extension) << address;

    // The page is the address up to and including its last slash, so an address already ending in
    // a slash stays the same.
    EXPECT_EQ (Downloader::pageAddressFor ("https://k.com/dl/setup.exe"), "https://k.com/dl/");
    EXPECT_EQ (Downloader::pageAddressFor ("https://dl.k.com/dl/dl"), "https://dl.k.com/dl/") << "only the tail goes";
    EXPECT_EQ (Downloader::pageAddressFor ("https://k.com/dl/"), "https://k.com/dl/");

    // Percentages are rounded: 1 of 3 gives 33 and 2 of 3 gives 67. A total of 0 shows the byte
    // count instead.
    EXPECT_EQ (Downloader::progressText (4096, 8192), "Downloading...  50%");
    EXPECT_EQ (Downloader::progressText (1, 3), "Downloading...  33%");
    EXPECT_EQ (Downloader::progressText (2, 3), "Downloading...  67%");
    EXPECT_EQ (Downloader::progressText (12345, 0), "Downloading...  12345") << "the byte count when the total is unknown";

    TempFolder temp;
    // While a file with the name exists, a counter is added: first the plain name, then _1, then
    // _2.
    EXPECT_EQ (Downloader::makeUniqueFile (temp.folder, "Grindstone10", "exe", 0), temp / "Grindstone10.exe");
    ASSERT_TRUE ((temp / "Grindstone10.exe").create());
    EXPECT_EQ (Downloader::makeUniqueFile (temp.folder, "Grindstone10", "exe", 0), temp / "Grindstone10_1.exe");
    ASSERT_TRUE ((temp / "Grindstone10_1.exe").create());
    EXPECT_EQ (Downloader::makeUniqueFile (temp.folder, "Grindstone10", "exe", 0), temp / "Grindstone10_2.exe");
}

TEST_F (PluginLatestVersionDownloaderTest, WholeDownloadIsSavedAndNothingIsRun)
{
    // The checker's size of 8192 matches the payload exactly.
    auto checker = checkerExpecting (8192);
    std::string payload (8192, '\0');
    // Multiplying by 7 makes the bytes vary, so a dropped or reordered chunk changes the
    // comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (char) (i * 7);
    // A script that would leave a mark if anything ran it.
    payload.replace (0, 22, "#!/bin/sh\ntouch F\nexit");
    serve ("/dl/Grindstone-2.0.0.exe", payload);

    auto d = downloader (checker.get(), server.url ("/dl/Grindstone-2.0.0.exe"));
    runToEnd (*d);

    // The saved name is the downloader's fixed base name plus the address's extension, not the
    // file name in the address.
    const auto saved = target / "Grindstone10.exe";
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (d->getSavedFile(), saved);
    juce::MemoryBlock bytes;
    saved.loadFileAsData (bytes);
    EXPECT_EQ (bytes, juce::MemoryBlock (payload.data(), payload.size()));
    EXPECT_EQ (d->getStatusText(), "Downloading complete...");

    // The page of a plain-http test server is no page to open: it is reported, not opened.
    EXPECT_EQ (d->getErrorText(), Checker::invalidAddressText);
    // 300 ms, so that a late opener call would be recorded.
    juce::Thread::sleep (300);
    EXPECT_TRUE (opener.recorded().isEmpty());
    EXPECT_FALSE (opener.strayFileAppeared());
    EXPECT_FALSE ((target / "F").exists());
}

TEST_F (PluginLatestVersionDownloaderTest, SecondDownloadGetsANewNameAndUnknownTotalShowsTheByteCount)
{
    serve ("/dl/setup", std::string (5000, 'a'));
    // A file with the first name already exists, so the save has to take the _1 name.
    ASSERT_TRUE ((target / "Grindstone10.msi").create());
    auto d = downloader (nullptr, server.url ("/dl/setup"));
    juce::MemoryBlock block;
    // Without a checker the total is unknown. An empty return means success, and the status shows
    // the raw byte count.
    EXPECT_EQ (d->downloadToMemory (block), "");
    EXPECT_EQ (block.getSize(), 5000u);
    EXPECT_EQ (d->getStatusText(), "Downloading...  5000");
    d->saveAndLaunch (block, target.folder);
    EXPECT_TRUE ((target / "Grindstone10_1.msi").existsAsFile());
}

TEST_F (PluginLatestVersionDownloaderTest, SavedFileOpensTheDownloadFoldersPageAsOneArgument)
{
    // The data is passed in directly, so no server is involved; the https address gives a page
    // that may be opened.
    auto d = downloader (nullptr, "https://www.korvane.com/downloads/Grindstone-2.0.0.exe");
    const juce::MemoryBlock block ("data", 4);
    EXPECT_EQ (d->saveAndLaunch (block, target.folder), "");
    EXPECT_TRUE ((target / "Grindstone10.exe").existsAsFile());
    ASSERT_TRUE (opener.waitForCalls (1));
    EXPECT_EQ (opener.records()[0], "1\nhttps://www.korvane.com/downloads/");

    // With the fake opener off the path, opening the page fails, and the cannot-open text is
    // returned.
    opener.removeFromPath();
    EXPECT_EQ (d->saveAndLaunch (block, target.folder), Checker::cannotOpenPageText);
}

TEST_F (PluginLatestVersionDownloaderTest, FailedAnswersWriteNothing)
{
    auto checker = checkerExpecting (8192);
    // Against the expected 8192 bytes, these replies are a 404, a body shorter than its declared
    // length, a body shorter than the size, a declared length far above the size, a body longer
    // than the size, and a body that never ends.
    serve ("/missing.exe", "not here", -1, 404);
    serve ("/short-declared.exe", std::string (4096, 'a'), 8192);
    serve ("/short-of-size.exe", std::string (4096, 'a'));
    serve ("/lying-length.exe", std::string (100, 'a'), (juce::int64) 1 << 40);
    serve ("/longer-than-size.exe", std::string (9000, 'a'));
    ScriptedHttpServer::Reply endless;
    endless.kind = ScriptedHttpServer::Reply::Body::endless;
    server.script ("/endless.exe", endless);

    for (const auto* path : { "/missing.exe", "/short-declared.exe", "/short-of-size.exe", "/lying-length.exe",
                              "/longer-than-size.exe", "/endless.exe" })
    {
        const auto address = server.url (path);
        auto d = downloader (checker.get(), address);
        runToEnd (*d);
        // Every failure gives the same message naming the address and leaves no partial file.
        EXPECT_EQ (d->getErrorText(), "Failed to download from: " + address) << path;
        EXPECT_EQ (filesInTarget(), 0) << path;
    }
}

TEST_F (PluginLatestVersionDownloaderTest, EndlessAnswerStopsAtTheCapWhenNoSizeIsKnown)
{
    // Without a size from the checker the cap is maxUnknownSize; a declared length above it is
    // refused before anything is read.
    serve ("/huge.exe", "x", Downloader::maxUnknownSize + 1);
    auto d = downloader (nullptr, server.url ("/huge.exe"));
    juce::MemoryBlock block;
    EXPECT_EQ (d->downloadToMemory (block), "Failed to download from: " + server.url ("/huge.exe"));
    // The block stays empty because nothing was read.
    EXPECT_EQ (block.getSize(), 0u);
}

TEST_F (PluginLatestVersionDownloaderTest, OnlyAllowedAddressesAreAsked)
{
    serve ("/dl/setup.exe", "data");
    // None of these addresses may be fetched. The first uses the live server's port, so the zero
    // request count below shows that it was never asked.
    for (const auto& address : { "http://localhost:" + juce::String (server.port()) + "/dl/setup.exe",
                                        juce::String ("file:///etc/hostname"), juce::String ("ftp://127.0.0.1/x") })
    {
        auto d = downloader (nullptr, address);
        runToEnd (*d);
        EXPECT_TRUE (d->getErrorText().startsWith ("Failed to download from: ")) << address;
    }
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (filesInTarget(), 0);
}

TEST_F (PluginLatestVersionDownloaderTest, CancelLeavesNoFile)
{
    // Byte by byte without a pause: steady, and long enough to be cut.
    server.script ("/slow.exe", ScriptedHttpServer::Reply::drip (4000000, 0, 'd'));

    auto d = downloader (nullptr, server.url ("/slow.exe"));
    d->startThread();
    // Waits for the progress text, so the cancel comes in the middle of the transfer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return d->getStatusText().startsWith ("Downloading...  "); }, 20000));
    // Asking the thread to exit is the cancel; the downloader must report it and remove what it
    // wrote.
    d->signalThreadShouldExit();
    ASSERT_TRUE (d->waitForThreadToExit (20000));
    EXPECT_EQ (d->getErrorText(), "Canceled by user");
    EXPECT_EQ (filesInTarget(), 0);
}

TEST_F (PluginLatestVersionDownloaderTest, FailedWriteRemovesThePartialFile)
{
    // A stream that refuses every write, injected through openStream to reach the write-failure
    // path.
    struct FailingStream : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return false; }
    };
    auto d = downloader (nullptr, "https://www.korvane.com/dl/setup.exe");
    d->openStream = [] (const juce::File&) { return std::make_unique<FailingStream>(); };
    const juce::MemoryBlock block ("data", 4);
    EXPECT_EQ (d->saveAndLaunch (block, target.folder), "Couldn't write to a new file!");
    EXPECT_EQ (filesInTarget(), 0);

    // A null stream from openStream must give the could-not-create message and leave nothing
    // behind.
    d->openStream = [] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); };
    EXPECT_EQ (d->saveAndLaunch (block, target.folder), "Couldn't create a file!");
    EXPECT_EQ (filesInTarget(), 0);

    // A folder that cannot be made: a file stands where it should be.
    ASSERT_TRUE ((target / "blocked").create());
    // A file passed as the target folder means the folder cannot be created.
    EXPECT_EQ (d->saveAndLaunch (block, target / "blocked"), "Couldn't create a file to write the new version!");
    // No failed save may lead to the page being opened.
    EXPECT_TRUE (opener.recorded().isEmpty());
}
