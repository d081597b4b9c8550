/*
 * Checks how UrlLauncher vets web addresses, finds an opener program and starts it.
 * isSafeWebAddress decides which texts may be opened at all, findOnPath picks the program from a
 * PATH string, and startOpener or openWebPage run it. The fixture puts a fake opener first on PATH
 * that records each call as a file, so tests read back the argument count and the argument it got.
 * After starting openers, a test also reads /proc to see that every child process was waited for.
 */
#include <gtest/gtest.h>

#include "framework/core/UrlLauncher.h"
#include "support/FakeXdgOpen.h"
#include "support/TempFolder.h"

#include <fstream>
#include <unistd.h>

namespace
{
/** A fake xdg-open first on PATH (see FakeXdgOpen), and counts of this process's children. */
struct UrlLauncherTest : ::testing::Test
{
    FakeXdgOpen opener;
    const juce::File& work = opener.work;

    // Without the fake installed no call would be recorded, so each fixture test stops here.
    void SetUp() override { ASSERT_TRUE (opener.installed); }

    juce::Array<juce::File> recorded() const { return opener.recorded(); }
    bool waitForCalls (int count) const { return opener.waitForCalls (count); }

    /** Children of this process that have ended but were not waited for. */
    static int zombieChildren() { return countChildren (true); }

    /** Children of this process, running or ended; `zombiesOnly` counts the ended ones alone. */
    static int countChildren (bool zombiesOnly)
    {
        int count = 0;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            // Only numeric entries of /proc are processes; entries such as self are skipped.
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
            // Read with a stream: JUCE's file reading stops at the size, which /proc reports as 0.
            // getline, not a streambuf iterator: a process that ends between the listing and the
            // read makes read() fail with ESRCH, which getline turns into an empty line instead of
            // an exception.
            std::ifstream in (entry.getChildFile ("stat").getFullPathName().toStdString());
            std::string stat;
            std::getline (in, stat);
            // After the name, field 0 is the state letter and field 1 the parent's pid.
            const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", {});
            // Counts processes whose parent is this one; with zombiesOnly, only those in state Z.
            if ((! zombiesOnly || fields[0] == "Z") && fields[1].getIntValue() == (int) ::getpid())
                ++count;
        }
        return count;
    }
};
} // namespace

TEST (UrlLauncher, SafeWebAddressCheck)
{
    const struct
    {
        juce::String address;
        bool safe;
    } cases[] = {
        { "https://www.korvane.com/", true },
        { "https://www.korvane.com/downloads/Grindstone_1.1.0.zip?x=1&y=%20#top", true },
        { "HTTPS://Example.org", true },
        { "https://user@host:8443/path", true },
        { "https://[::1]:8443/", true },
        { "https://127.0.0.1/a(b)*+,;=!$~", true },
        { "https://h/" + juce::String::repeatedString ("a", 2048 - 10), true },
        { "https://h/" + juce::String::repeatedString ("a", 2048 - 9), false },
        { "http://www.korvane.com/", false },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "www.korvane.com", false },
        { "https://", false },
        { "https:///path", false },
        { "https://:443/", false },
        { "https://user@/", false },
        { "https://[]/", false },
        { "", false },
        { "https://h/a b", false },
        { "https://h/a\"b", false },
        { "https://h/a'b", false },
        { "https://h/a\\b", false },
        { "https://h/a`b`", false },
        { "https://h/a\nb", false },
        { "https://h/a\tb", false },
        { "https://h/a\x7f" "b", false },
        { "https://h/a<b>", false },
        { "https://h/a%2", false },
        { "https://h/a%zz", false },
        { "https://h/" + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), false },
        { "https://h/\"; touch F; \"", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::UrlLauncher::isSafeWebAddress (c.address), c.safe) << c.address.toStdString();
}

TEST (UrlLauncher, FindsTheFirstExecutableInAbsolutePathFolders)
{
    TempFolder temp;
    const auto a = temp / "a", b = temp / "b", c = temp / "c";
    for (auto f : { a, b, c })
        f.createDirectory();
    // Folder a holds a tool that is not executable, so the search must pass over it to b, even
    // though c holds one too.
    ASSERT_TRUE (a.getChildFile ("tool").replaceWithText ("not executable"));
    ASSERT_TRUE (b.getChildFile ("tool").replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (b.getChildFile ("tool").setExecutePermission (true));
    ASSERT_TRUE (c.getChildFile ("tool").replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (c.getChildFile ("tool").setExecutePermission (true));

    EXPECT_EQ (cmn::UrlLauncher::findOnPath ("tool", a.getFullPathName() + ":" + b.getFullPathName() + ":" + c.getFullPathName()),
               b.getChildFile ("tool"));
    EXPECT_EQ (cmn::UrlLauncher::findOnPath ("tool", c.getFullPathName()), c.getChildFile ("tool"));

    // With the working folder at temp, the relative entries b and c would reach the executable
    // tools if they were followed, so finding nothing shows they are skipped.
    const auto old = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (temp.folder.setAsCurrentWorkingDirectory());
    EXPECT_FALSE (cmn::UrlLauncher::findOnPath ("tool", "b:c:").existsAsFile()) << "relative folders are skipped";
    old.setAsCurrentWorkingDirectory();
    // An empty PATH, or one with only a non-executable tool, gives no file.
    EXPECT_FALSE (cmn::UrlLauncher::findOnPath ("tool", "").existsAsFile());
    EXPECT_FALSE (cmn::UrlLauncher::findOnPath ("tool", a.getFullPathName()).existsAsFile());
}

TEST_F (UrlLauncherTest, HostileTextsArriveAsOneArgumentAndRunNothing)
{
    // startOpener accepts every one of these, hostile ones included, so the test sees how the text
    // itself reaches the opener.
    const juce::String texts[] = {
        "https://www.korvane.com/downloads/?a=1&b=2",
        "\"; touch F; \"",
        "$(touch F)",
        "`touch F`",
        "https://x/\ntouch F\n",
        "'; touch F; '",
        "-h",
    };
    int count = 0;
    for (const auto& text : texts)
    {
        ASSERT_TRUE (cmn::UrlLauncher::startOpener (text)) << text;
        // waitForCalls waits until the fake has recorded this many calls, so records are read only
        // after each call has arrived.
        ASSERT_TRUE (waitForCalls (++count)) << text;
    }

    juce::StringArray received;
    for (const auto& f : recorded())
    {
        const auto record = f.loadFileAsString();
        // The first line of each record is the argument count, which must be 1: no text was split
        // into several arguments.
        EXPECT_EQ (record.upToFirstOccurrenceOf ("\n", false, false), "1") << record;
        received.add (record.fromFirstOccurrenceOf ("\n", false, false));
    }
    for (const auto& text : texts)
        EXPECT_TRUE (received.contains (text)) << text.toStdString();
    // A file F in the work folder would mean some text had been run as a command.
    EXPECT_FALSE (work.getChildFile ("F").exists());

    // An opener still running is no fault; once every child is gone, none was left unreaped.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Waits up to 5 seconds for every child to end before counting zombies, so a slow opener is
    // not taken for one left unreaped.
    while (countChildren (false) > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    EXPECT_EQ (zombieChildren(), 0) << "every opener is waited for";
}

TEST_F (UrlLauncherTest, OpensOnlySafeAddresses)
{
    // Each hostile address is refused as invalidAddress, so the single recorded call below can
    // only come from the safe address.
    for (const auto* hostile : { "\"; touch F; \"", "$(touch F)", "https://h/`touch F`", "file:///etc/passwd",
                                 "/usr/bin/xterm", "http://www.korvane.com/", "https://h/\ntouch F" })
        EXPECT_EQ (cmn::UrlLauncher::openWebPage (hostile), cmn::UrlLauncher::Result::invalidAddress) << hostile;

    EXPECT_EQ (cmn::UrlLauncher::openWebPage ("https://www.korvane.com/grindstone"), cmn::UrlLauncher::Result::started);
    ASSERT_TRUE (waitForCalls (1)) << "only the safe address started the opener";
    // The record holds the count 1 and the address unchanged.
    EXPECT_EQ (recorded()[0].loadFileAsString(), "1\nhttps://www.korvane.com/grindstone");
    EXPECT_FALSE (work.getChildFile ("F").exists());
}

TEST_F (UrlLauncherTest, NoOpenerOnPathCannotStart)
{
    // With the fake removed from PATH, even a valid address cannot start, and the result says so
    // rather than invalidAddress.
    opener.removeFromPath();
    EXPECT_EQ (cmn::UrlLauncher::openWebPage ("https://www.korvane.com/"), cmn::UrlLauncher::Result::cannotStart);
}
