/*
 * Tests that launching the update dialog gives it its own desktop window, registered as the
 * checker's open dialog, and that Cancel, OK and deleting the checker each close it. The fixture
 * brings up JUCE's GUI, installs a fake URL opener and builds update documents whose first checker
 * reports a newer version. Each test holds the window through a SafePointer, so pumping messages
 * until it turns null shows the window was deleted. Only the OK test expects the opener to have
 * been called.
 */
#include <gtest/gtest.h>

#include "framework/online/PluginLatestVersionUserDialog.h"
#include "support/CheckedUpdateDocuments.h"
#include "support/FakeXdgOpen.h"
#include "support/MessagePump.h"

namespace
{
using Checker = cmn::PluginLatestVersionChecker;
using Dialog = cmn::PluginLatestVersionUserDialog;

struct PluginLatestVersionUserDialogWindowTest : ::testing::Test
{
    // Declared first, so JUCE's GUI exists while the opener and documents are built, and it
    // outlives them because members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    FakeXdgOpen opener;
    // One checker with one download page and the release notes "Notes". The first test expects
    // that text in the notes editor, and the second expects that page to be opened.
    CheckedUpdateDocuments checked { { "https://www.korvane.com/downloads/" }, "Notes" };

    void SetUp() override
    {
        ASSERT_TRUE (opener.installed);
        ASSERT_TRUE (checked.checkers[0]->isNewVersionAvailable());
    }

    // Gives null when the window's content is not the dialog, so the tests assert on it before
    // use.
    static Dialog* contentOf (juce::DialogWindow* window) { return dynamic_cast<Dialog*> (window->getContentComponent()); }
};
} // namespace

TEST_F (PluginLatestVersionUserDialogWindowTest, OpensAsItsOwnWindowTitledWithTheProductOnly)
{
    auto& checker = *checked.checkers[0];
    juce::Component::SafePointer<juce::DialogWindow> window (
        Dialog::launch (&checker, checker.getLatestVersion(), "Korvane-Grindstone", checker.getReleaseNotes()));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (checker.getOpenDialog(), window.getComponent());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "A new version of 'Korvane-Grindstone' is available");
    EXPECT_FALSE (window->getName().contains ("2.0.0"));
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff0e1621));
    ASSERT_NE (contentOf (window), nullptr);
    EXPECT_EQ (contentOf (window)->getNotesEditor().getText(), "Notes");

    contentOf (window)->getCancelButton().triggerClick();
    // Closing is asynchronous: the window is deleted on a later message, which turns the
    // SafePointer null.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window == nullptr; })) << "Cancel closes and deletes the window";
    EXPECT_TRUE (opener.recorded().isEmpty());
}

TEST_F (PluginLatestVersionUserDialogWindowTest, OkClosesTheWindowAndOpensThePage)
{
    auto& checker = *checked.checkers[0];
    juce::Component::SafePointer<juce::DialogWindow> window (
        Dialog::launch (&checker, checker.getLatestVersion(), "Korvane-Grindstone", checker.getReleaseNotes()));
    ASSERT_NE (window, nullptr);
    contentOf (window)->getOkButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window == nullptr; }));
    ASSERT_TRUE (opener.waitForCalls (1));
    EXPECT_EQ (opener.records()[0], "1\nhttps://www.korvane.com/downloads/");
}

TEST_F (PluginLatestVersionUserDialogWindowTest, DeletingTheCheckerClosesAnOpenDialog)
{
    auto& checker = checked.checkers[0];
    juce::Component::SafePointer<juce::DialogWindow> window (
        Dialog::launch (checker.get(), checker->getLatestVersion(), "Korvane-Grindstone", checker->getReleaseNotes()));
    ASSERT_NE (window, nullptr);
    pumpMessagesUntil ([] { return false; }, 100);

    checker.reset();
    // There is no pumping before this check: the checker's destruction deletes the window at once.
    EXPECT_EQ (window, nullptr);
    // Whatever the modal manager still holds must not touch the window again.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_TRUE (opener.recorded().isEmpty());
}
