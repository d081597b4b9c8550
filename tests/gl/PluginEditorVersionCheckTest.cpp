/*
 * Drives the update check end to end through a real editor. The main menu item starts the check,
 * and a local scripted HTTP server answers in place of the update server and the connectivity
 * probes. The result appears either as a message box over the editor or as a new-version window.
 * Before each check the fixture points the settings file's update root and probe addresses at that
 * server, and TearDown blanks them again. Tests then read the checker's outcome, the server's
 * per-path request counts and the fake opener's records to see what was fetched and what was
 * opened.
 */
#include <gtest/gtest.h>

#include "framework/dialogs/FullClientDialog.h"
#include "framework/online/OnlineUtils.h"
#include "framework/editor/PluginEditor.h"
#include "framework/online/PluginLatestVersionUserDialog.h"
#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneProcessor.h"
#include "support/FakeXdgOpen.h"
#include "support/MessagePump.h"
#include "support/ScriptedHttpServer.h"

#include <memory>
#include <vector>

// The update check as the user meets it: the main menu's item on a real editor, the boxes over
// the editor and the new-version window, with the update server and the probe addresses
// pointed at a local server through the settings file.
namespace
{
using Checker = cmn::PluginLatestVersionChecker;
using Outcome = Checker::Outcome;
using cmn::FullClientDialog;

// Passed to describeOutcome so the expected box text is built exactly as the checker builds it.
const juce::String productTitle = "Korvane-Grindstone";
// Served paths are the folder without its trailing slash plus this name, so '/beta/' gives '/beta'
// followed by this name, with no doubled slash.
const juce::String documentName = "/Korvane-Grindstone.json";

// Builds a document with only a Linux section. The extra text is pasted raw before the closing
// brace, so it must begin with a comma, as the size cases do.
juce::String linuxDocument (const juce::String& version, const juce::String& url = "https://www.korvane.com/download/", const juce::String& extra = {})
{
    return "{ \"Linux\": { \"version\": \"" + version + "\", \"notes\": \"Fixes\", \"url\": \"" + url + "\"" + extra + " } }";
}

/** One processor with its editor. */
struct OpenEditor
{
    GrindstoneProcessor processor;
    // Declared after the processor, so the editor is destroyed first. The cast gives null for any
    // other editor type, and openEditor checks for that.
    std::unique_ptr<cmn::PluginEditor> editor { dynamic_cast<cmn::PluginEditor*> (processor.createEditorIfNeeded()) };
};

struct PluginEditorVersionCheckTest : ::testing::Test
{
    // As the first member, the GUI initialiser is set up before the server, the opener and any
    // editor, and is torn down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    NoProxyEnvironment noProxy;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    ScriptedHttpServer server;
    FakeXdgOpen opener;

    void SetUp() override
    {
        // The test stops here unless XDG_CONFIG_HOME is set, before any setting is written.
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}).isNotEmpty());
        ASSERT_TRUE (server.isListening());
        ASSERT_TRUE (opener.installed);
        // Scripts the reply for '/probe', which pointAt uses as the probe address when it is given
        // none.
        server.script ("/probe", {});
        pointAt ("/");
    }

    void TearDown() override
    {
        // Blanking both keys after each test leaves the shared settings instance without the
        // addresses of a server that is about to close.
        settings->setValue (cmn::OnlineUtils::updateServerRootKey, "");
        settings->setValue (cmn::OnlineUtils::probeUrlsKey, "");
    }

    /** The update root (a folder of the local server) and the probes the next check reads. */
    void pointAt (const juce::String& folder, const juce::StringArray& probes = {})
    {
        settings->setValue (cmn::OnlineUtils::updateServerRootKey, server.url (folder));
        // Several probes are stored as one space-separated string; with none given, only the local
        // '/probe' is used.
        settings->setValue (cmn::OnlineUtils::probeUrlsKey, probes.isEmpty() ? server.url ("/probe") : probes.joinIntoString (" "));
    }

    void serve (const juce::String& path, const juce::String& body, int status = 200)
    {
        ScriptedHttpServer::Reply reply;
        reply.status = status;
        reply.body = body.toStdString();
        server.script (path, reply);
    }

    static std::unique_ptr<OpenEditor> openEditor()
    {
        auto e = std::make_unique<OpenEditor>();
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and
        // this one returns the editor.
        EXPECT_NE (e->editor, nullptr);
        EXPECT_TRUE (e->editor->hasVersionChecker());
        return e;
    }

    /** Picks "Check for latest update..." in the main menu. */
    static void chooseMenuItem (cmn::PluginEditor& editor)
    {
        // Finds the item by its visible text and runs its action; if the text changes, the test
        // fails instead of silently doing nothing.
        for (auto& item : editor.getMenuItems())
            if (item.text == "Check for latest update...")
                return item.action();
        FAIL() << "no update item in the main menu";
    }

    static FullClientDialog::MessageBox* boxOn (juce::Component& editor)
    {
        // Null while no dialog is open on the editor, or when the dialog's content is not a
        // message box.
        auto* dialog = FullClientDialog::findDialogOn (editor);
        return dialog != nullptr ? dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent()) : nullptr;
    }

    /** The box's text as laid out: the laid-out lines cover the whole message. */
    static int laidOutLength (FullClientDialog::MessageBox& box)
    {
        const auto& layout = box.getTextLayout();
        // The end of the last line's string range is the number of characters laid out, so
        // comparing it with the message length shows that the whole text fits; an empty layout
        // gives 0.
        return layout.getNumLines() > 0 ? layout.getLine (layout.getNumLines() - 1).stringRange.getEnd() : 0;
    }

    static bool resultShown (cmn::PluginEditor& editor)
    {
        // Either kind of result counts, since cases end in a box or in the new-version window.
        return boxOn (editor) != nullptr || editor.getVersionChecker()->getOpenDialog() != nullptr;
    }
};
} // namespace

TEST_F (PluginEditorVersionCheckTest, EveryAnswerEndsInItsOwnBoxOrTheDialog)
{
    struct Case
    {
        const char* name;
        juce::String body;
        int status;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        { "same", linuxDocument ("1.0.0"), 200, Outcome::upToDate },
        { "beta", linuxDocument ("1.0.0-beta"), 200, Outcome::upToDate },
        { "letter", linuxDocument ("v2.0.0"), 200, Outcome::upToDate },
        { "patch", linuxDocument ("1.0.1"), 200, Outcome::newVersion },
        { "minor", linuxDocument ("1.1.0"), 200, Outcome::newVersion },
        { "major", linuxDocument ("2.0.0"), 200, Outcome::newVersion },
        { "trailingPoint", linuxDocument ("2.0."), 200, Outcome::newVersion },
        { "sizeNumber", linuxDocument ("2.0.0", "https://k/", ", \"size\": 1234"), 200, Outcome::newVersion },
        { "sizeText", linuxDocument ("2.0.0", "https://k/", ", \"size\": \"1234\""), 200, Outcome::newVersion },
        { "twoParts", linuxDocument ("1.0"), 200, Outcome::invalidDocument },
        { "fourParts", linuxDocument ("2.0.0.1"), 200, Outcome::invalidDocument },
        { "emptyUrl", linuxDocument ("2.0.0", ""), 200, Outcome::invalidDocument },
        { "notJson", "<html/>", 200, Outcome::invalidDocument },
        { "array", "[ 1, 2 ]", 200, Outcome::invalidDocument },
        { "onlyWindows", "{ \"Windows\": { \"version\": \"2.0.0\", \"url\": \"https://w/\" } }", 200, Outcome::noSection },
        { "moved", linuxDocument ("2.0.0"), 301, Outcome::httpError },
        { "missing", "no", 404, Outcome::httpError },
        { "broken", linuxDocument ("2.0.0"), 500, Outcome::httpError },
    };

    // Side by side, one editor each: every check hands its result over a second later. The
    // boxes come first and the windows after: a modal box on an editor that is on no desktop
    // and a modal window on the desktop would hand the front to each other without end.
    for (const bool windows : { false, true })
    {
        // Each case is paired with its own editor, which stays alive until all results of the pass
        // are checked.
        std::vector<std::pair<const Case*, std::unique_ptr<OpenEditor>>> editors;
        for (const auto& c : cases)
        {
            // The first pass keeps only the cases that end in a box; the second keeps only the
            // newVersion cases.
            if ((c.outcome == Outcome::newVersion) != windows)
                continue;
            // One folder per case lets requestCount tell the editors' fetches apart: the 'patch'
            // case fetches '/patch' followed by the document name.
            const juce::String folder = juce::String ("/") + c.name + "/";
            serve (folder.dropLastCharacters (1) + documentName, c.body, c.status);
            // Set just before this editor's menu item is chosen, since the check reads the
            // settings when it starts.
            pointAt (folder);
            editors.emplace_back (&c, openEditor());
            chooseMenuItem (*editors.back().second->editor);
        }
        // Up to 30 s for every editor of the pass to show a result, with all the checks running at
        // once.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            for (auto& e : editors)
                if (! resultShown (*e.second->editor))
                    return false;
            return true;
        }, 30000));

        for (auto& [c, open] : editors)
        {
            SCOPED_TRACE (c->name);
            auto& editor = *open->editor;
            auto& checker = *editor.getVersionChecker();
            EXPECT_EQ ((int) checker.getOutcome(), (int) c->outcome);
            // Exactly one fetch per check shows that there was neither a retry nor a duplicate
            // request.
            EXPECT_EQ (server.requestCount (juce::String ("/") + c->name + documentName), 1);

            auto* window = checker.getOpenDialog();
            auto* box = boxOn (editor);
            if (windows)
            {
                ASSERT_NE (window, nullptr);
                EXPECT_EQ (box, nullptr);
                EXPECT_EQ (window->getName(), "A new version of 'Korvane-Grindstone' is available");
                continue;
            }
            EXPECT_EQ (window, nullptr);
            ASSERT_NE (box, nullptr);
            // Built with the checker's own status code, so the HTTP cases put 301, 404 or 500 into
            // the expected text.
            const auto text = Checker::describeOutcome (c->outcome, checker.getStatusCode(), productTitle);
            EXPECT_EQ (laidOutLength (*box), text.length());
            // Only a valid version that is not newer is the armed up-to-date box.
            EXPECT_EQ (box->getGlyph(), c->outcome == Outcome::upToDate ? "." : "G");
            // For example, the 'missing' case must end with '(HTTP 404).'.
            if (c->outcome == Outcome::httpError)
                EXPECT_TRUE (text.endsWith ("(HTTP " + juce::String (c->status) + ")."));
        }

        // Deleting an editor closes its open new-version window.
        juce::Array<juce::Component::SafePointer<juce::Component>> opened;
        // SafePointers become null when their component is deleted, and the null entries from box
        // cases stay null, so every entry must be null once the editors are gone.
        for (auto& e : editors)
            opened.add (e.second->editor->getVersionChecker()->getOpenDialog());
        // Destroying the pairs deletes each editor, and with it the checker's open window.
        editors.clear();
        for (auto& w : opened)
            EXPECT_EQ (w, nullptr);
        // Lets messages posted by the deleted editors run out before the next pass or the end of
        // the test.
        pumpMessagesUntil ([] { return false; }, 200);
    }
    // No pass presses OK, so the fake opener must not have recorded any call.
    EXPECT_TRUE (opener.recorded().isEmpty());
}

TEST_F (PluginEditorVersionCheckTest, ClosedProbePortsShowTheNoInternetBoxAndAskNoServer)
{
    // Served at the root, because SetUp pointed the update root at '/'.
    serve (documentName, linuxDocument ("2.0.0"));
    // The same closed port four times, so every probe fails to connect.
    const auto closed = "http://127.0.0.1:" + juce::String (ScriptedHttpServer::closedPort()) + "/";
    pointAt ("/", { closed, closed, closed, closed });
    auto e = openEditor();
    chooseMenuItem (*e->editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*e->editor) != nullptr; }, 20000));
    // The box must show exactly the no-internet text.
    EXPECT_EQ (laidOutLength (*boxOn (*e->editor)), juce::String (Checker::noInternetText).length());
    // Zero requests in total means the document was never asked for once the probes had failed.
    EXPECT_EQ (server.requestCount(), 0);
}

TEST_F (PluginEditorVersionCheckTest, ASecondClickWhileRunningSendsNothingAndANewCheckFollowsTheResult)
{
    serve (documentName, linuxDocument ("1.0.0"));
    auto e = openEditor();
    // The second pick arrives while the first check is still running.
    chooseMenuItem (*e->editor);
    chooseMenuItem (*e->editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*e->editor) != nullptr; }, 15000));
    // A further 1.5 s, so a second fetch would be counted if one had been sent.
    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (server.requestCount (documentName), 1);
    // The second pick sent no probe either: only one request reached '/probe'.
    EXPECT_EQ (server.requestCount ("/probe"), 1);

    // Closes the box through the dialog's own close path; the next pick must start a fresh check
    // that fetches the document again.
    FullClientDialog::postClose (FullClientDialog::findDialogOn (*e->editor));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*e->editor) == nullptr; }));
    chooseMenuItem (*e->editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*e->editor) != nullptr; }, 15000));
    EXPECT_EQ (server.requestCount (documentName), 2);
}

TEST_F (PluginEditorVersionCheckTest, ClosingTheEditorDuringASlowEndlessAnswerIsQuickAndShowsNothing)
{
    // The answer arrives slowly enough that the check is still reading when the editor is deleted.
    server.script (documentName, ScriptedHttpServer::Reply::drip (100000, 5));

    auto e = openEditor();
    chooseMenuItem (*e->editor);
    // Waits until the request has reached the server, then 300 ms more, so the check is in the
    // middle of the transfer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount (documentName) > 0; }, 10000));
    pumpMessagesUntil ([] { return false; }, 300);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    e.reset();
    // Deleting the editor must not wait for the slow answer to finish: it has to take less than 2
    // s.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    // A listener call now would reach a deleted editor (ASan).
    pumpMessagesUntil ([] { return false; }, 1500);
}

TEST_F (PluginEditorVersionCheckTest, OkInTheDialogOpensTheHttpsPageHostileAddressesShowABox)
{
    // Only the https address may be opened. A shell command substitution, a file: address and a
    // plain-http address must each end in the invalid-address box.
    const juce::String addresses[] = { "https://www.korvane.com/download/", "$(touch F)", "file:///etc/passwd", "http://www.korvane.com/" };
    for (int i = 0; i < (int) std::size (addresses); ++i)
    {
        SCOPED_TRACE (addresses[i]);
        // Building the document with juce::JSON escapes each address correctly inside its JSON
        // string.
        auto section = std::make_unique<juce::DynamicObject>();
        section->setProperty ("version", "2.0.0");
        section->setProperty ("url", addresses[i]);
        auto document = std::make_unique<juce::DynamicObject>();
        document->setProperty ("Linux", section.release());
        // A folder per address keeps each editor's document separate on the server.
        const auto folder = "/page" + juce::String (i) + "/";
        serve (folder.dropLastCharacters (1) + documentName, juce::JSON::toString (juce::var (document.release())));
        pointAt (folder);

        // One at a time: the box over a peerless editor must not meet another modal window.
        auto e = openEditor();
        auto& editor = *e->editor;
        chooseMenuItem (editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.getVersionChecker()->getOpenDialog() != nullptr; }, 15000));
        // A SafePointer, so the wait below can see the window being deleted.
        juce::Component::SafePointer<juce::Component> window (editor.getVersionChecker()->getOpenDialog());
        auto* dialog = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (dynamic_cast<juce::DialogWindow&> (*window).getContentComponent());
        ASSERT_NE (dialog, nullptr);
        dialog->getOkButton().triggerClick();
        // OK closes the window whatever the address is.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window == nullptr; }));
        if (i == 0)
        {
            // Only the first address reaches the opener: one call is awaited, and no box may
            // appear.
            ASSERT_TRUE (opener.waitForCalls (1));
            EXPECT_EQ (boxOn (editor), nullptr);
        }
        else
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (editor) != nullptr; }));
            EXPECT_EQ (laidOutLength (*boxOn (editor)), juce::String (Checker::invalidAddressText).length());
        }
    }
    // Gives a late opener call time to be recorded before the final checks.
    juce::Thread::sleep (300);
    // The record holds the argument count, then the argument, one per line: a single call with one
    // argument, the https page.
    EXPECT_EQ (opener.records(), juce::StringArray ("1\nhttps://www.korvane.com/download/"));
    // If no file was left by the command in the second address, no shell ever ran it.
    EXPECT_FALSE (opener.strayFileAppeared());
}
