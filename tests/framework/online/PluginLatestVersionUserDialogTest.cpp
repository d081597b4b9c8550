/*
 * Tests the update-offer dialog: its fixed texts, its layout table and how the layout follows a
 * resize, painting in three themes at 1x and 2x, icon opacity, and what its OK and Cancel buttons
 * do. The button tests put the content in a DialogWindow that is not on the desktop, then pump
 * messages so the asynchronous clicks run. A FakeXdgOpen records each launch of the opener.
 * CheckedUpdateDocuments supplies checkers whose latest address is the given string. Problems the
 * dialog reports through onProblem are gathered and compared with the checker's fixed message
 * texts.
 */
#include <gtest/gtest.h>

#include "framework/look/LookFixture.h"
#include "framework/online/PluginLatestVersionUserDialog.h"
#include "support/CheckedUpdateDocuments.h"
#include "support/FakeXdgOpen.h"
#include "support/MessagePump.h"

#include <memory>

namespace
{
using Checker = cmn::PluginLatestVersionChecker;
using Dialog = cmn::PluginLatestVersionUserDialog;

/** The dialog content inside a dialog window that is not on the desktop, as its buttons need. */
struct HostedDialog
{
    // The arguments are the title, the background, the escape key triggering the close button, and
    // not adding the window to the desktop.
    juce::DialogWindow window { "update", juce::Colours::black, true, false };
    // Non-owning pointer to the content, which the window owns once setContentOwned has run; it
    // stays valid for the window's lifetime.
    Dialog* content;
    // Every text passed to onProblem, in the order it was reported.
    juce::StringArray problems;

    explicit HostedDialog (Checker* checker)
    {
        auto owned = std::make_unique<Dialog> (checker, "Korvane-Grindstone", checker->getReleaseNotes());
        content = owned.get();
        // The handler is set before the content moves into the window, so a problem reported by
        // the very first click is already caught.
        content->onProblem = [this] (const juce::String& text) { problems.add (text); };
        // Ownership passes to the window, and the true argument resizes the window to fit the
        // content.
        window.setContentOwned (owned.release(), true);
    }

    // triggerClick only posts the click. Messages are therefore pumped with a predicate that never
    // holds until the limit of 50 runs out, so the click and its handlers have run before the
    // caller checks the outcome.
    void click (juce::Button& b) { b.triggerClick(); pumpMessagesUntil ([] { return false; }, 50); }
};

struct PluginLatestVersionUserDialogTest : LookFixture
{
};
} // namespace

TEST_F (PluginLatestVersionUserDialogTest, TextsNameTheProductNeverTheVersion)
{
    EXPECT_EQ (Dialog::makeTitle ("Korvane-Grindstone"), "A new version of 'Korvane-Grindstone' is available");

    // A null checker is enough for the texts, and the notes string is shown exactly as given,
    // newline included.
    Dialog dialog (nullptr, "Korvane-Grindstone", "Faster\nSmaller");
    EXPECT_EQ (dialog.getContentLabel().getText(), "A new version of 'Korvane-Grindstone' is available - would you like to download it?");
    EXPECT_EQ (dialog.getNotesEditor().getText(), "Faster\nSmaller");
    EXPECT_TRUE (dialog.getNotesEditor().isReadOnly());
    EXPECT_TRUE (dialog.getNotesEditor().isMultiLine());
    EXPECT_FALSE (dialog.getNotesEditor().isCaretVisible());
    EXPECT_EQ (dialog.getOkButton().getButtonText(), "OK");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (dialog.getOkButton().getName(), "OK Button");
    EXPECT_EQ (dialog.getNotesEditor().getName(), "Change Log");
    EXPECT_EQ (dialog.getContentLabel().getName(), "Content Label");
}

TEST_F (PluginLatestVersionUserDialogTest, LayoutFollowsTheTable)
{
    Dialog dialog (nullptr, "Korvane-Grindstone", {});
    // The buttons sit 178 and 94 left of the right edge and 37 above the bottom, so at 518 by 269
    // the OK button lands at x 340, y 232.
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 518, 269));
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &dialog.getContentLabel(), { 88, 40, 397, 51 } },
        { &dialog.getNotesLabel(), { 22, 92, 341, 24 } },
        { &dialog.getNotesEditor(), { 24, 112, 476, 102 } },
        { &dialog.getOkButton(), { 518 - 178, 269 - 37, 70, 28 } },
        { &dialog.getCancelButton(), { 518 - 94, 269 - 37, 70, 28 } },
    };
    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    dialog.setSize (600, 300);
    // At 600 by 300 the same offsets put the OK button at 422, 263.
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (600 - 178, 300 - 37, 70, 28)) << "buttons follow the bottom right";
}

TEST_F (PluginLatestVersionUserDialogTest, PaintsTheDialogBackgroundAndTheIcon)
{
    ASSERT_NE (cmn::loadIconSvgXml (Dialog::iconResourceId), nullptr);
    EXPECT_EQ (cmn::loadIconSvgXml (-1), nullptr);

    for (const auto* theme : { "Default", "Dark", "Light" })
    {
        useTheme (theme);
        Dialog dialog (nullptr, "Korvane-Grindstone", "Release notes\nwith two lines");
        ASSERT_TRUE (dialog.hasIcon());
        const auto background = dialog.findColour (cmn::ColourKeys::dialogBackground);
        EXPECT_EQ (background, key (cmn::ColourKeys::dialogBackground)) << theme;

        for (const float scale : { 1.0f, 2.0f })
        {
            // The image is sized in pixels for the scale, while the transform keeps drawing in the
            // dialog's 518 by 269 units.
            juce::Image image (juce::Image::ARGB, (int) (518 * scale), (int) (269 * scale), true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                dialog.paintEntireComponent (g, false);
            }
            // Samples by dialog coordinates, so at 2x the point 5, 5 reads pixel 10, 10.
            const auto at = [&] (int x, int y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };
            EXPECT_EQ (at (5, 5), background) << theme;
            EXPECT_EQ (at (510, 100), background) << theme;

            // Counts the non-background pixels in the 64 by 64 square from 20, 17 to 83, 80. More
            // than 200 of its 4096 pixels must be inked, and column 19, just left of the square,
            // must stay background.
            int inked = 0;
            for (int y = 17; y < 81; ++y)
                for (int x = 20; x < 84; ++x)
                    inked += at (x, y) != background ? 1 : 0;
            EXPECT_GT (inked, 200) << "the icon fills its square, " << theme;
            EXPECT_EQ (at (19, 50), background) << "and stays in it";

            if (const auto* dir = std::getenv ("KG_SNAPSHOT_DIR"))
            {
                const auto file = juce::File (dir).getChildFile ("update_dialog_" + juce::String (theme) + "@" + juce::String ((int) scale) + "x.png");
                // FileOutputStream appends to an existing file, so the old snapshot is deleted
                // first; otherwise a rerun would leave the new PNG tacked onto the old one.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }
    }
}

TEST_F (PluginLatestVersionUserDialogTest, IconOpacityGoesOnEveryTopElement)
{
    const auto svg = cmn::loadIconSvgXml (Dialog::iconResourceId);
    ASSERT_NE (svg, nullptr);
    auto faded = cmn::createDrawableFromSvgXml (*svg, 0.25f);
    auto solid = cmn::createDrawableFromSvgXml (*svg, 1.0f);
    ASSERT_NE (faded, nullptr);
    ASSERT_NE (solid, nullptr);
    // A point of the disc that no other shape covers: 128, 256 of the 512-unit view box.
    const auto alphaOfDisc = [] (juce::Drawable& d) {
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        d.drawWithin (g, { 0, 0, 64, 64 }, juce::RectanglePlacement::stretchToFit, 1.0f);
        // Scaling the 512-unit view box to 64 pixels divides by 8, so 128, 256 becomes pixel 16,
        // 32.
        return (int) image.getPixelAt (16, 32).getAlpha();
    };
    EXPECT_EQ (alphaOfDisc (*solid), 255);
    // A quarter of full alpha is 0.25 times 255, about 64, and a margin of 3 allows for rounding.
    EXPECT_NEAR (alphaOfDisc (*faded), 64, 3);
}

TEST_F (PluginLatestVersionUserDialogTest, OkOpensTheHttpsPageAsOneArgumentCancelOpensNothing)
{
    FakeXdgOpen opener;
    ASSERT_TRUE (opener.installed);
    // Creates one checker whose latest address is this https page.
    CheckedUpdateDocuments checked ({ "https://www.korvane.com/downloads/?product=grindstone&os=linux" });
    auto& checker = *checked.checkers[0];
    ASSERT_TRUE (checker.isNewVersionAvailable());

    {
        // Cancel is tried first in its own scope, so that window is gone before the OK case and no
        // record can come from it.
        HostedDialog cancelled (&checker);
        cancelled.click (cancelled.content->getCancelButton());
        // A launch would start asynchronously, so this wait gives any wrongly started opener time
        // to be recorded before the emptiness check.
        juce::Thread::sleep (200);
        EXPECT_TRUE (opener.recorded().isEmpty());
    }

    HostedDialog dialog (&checker);
    EXPECT_EQ (dialog.content->getNotesEditor().getText(), "First line\nSecond line");
    dialog.click (dialog.content->getOkButton());
    ASSERT_TRUE (opener.waitForCalls (1));
    // The record gives the argument count and then each argument on its own line, so the whole
    // address, query included, arrived as a single argument.
    EXPECT_EQ (opener.records()[0], "1\nhttps://www.korvane.com/downloads/?product=grindstone&os=linux");
    EXPECT_TRUE (dialog.problems.isEmpty());

    // With the fake opener gone nothing can be launched, and the dialog must report
    // cannotOpenPageText exactly once.
    opener.removeFromPath();
    HostedDialog noOpener (&checker);
    noOpener.click (noOpener.content->getOkButton());
    EXPECT_EQ (noOpener.problems, juce::StringArray (Checker::cannotOpenPageText));
}

TEST_F (PluginLatestVersionUserDialogTest, HostileAddressesStartNothing)
{
    FakeXdgOpen opener;
    ASSERT_TRUE (opener.installed);
    // The addresses cover shell quoting, command substitution, backticks, non-https schemes, a
    // bare path, line breaks, a space, a backslash and an address 2048 characters past its host.
    // Each one must be refused before any launch.
    const juce::StringArray hostile { "\"; touch F; \"", "$(touch F)", "https://h/$(touch F)", "`touch F`", "https://h/`touch F`",
                                      "file:///etc/passwd", "/usr/bin/touch", "http://www.korvane.com/", "https://h/\ntouch F",
                                      "https://www.korvane.com/\r\ntouch F", "https://h/a b", "https://h/a\\b",
                                      "https://h/" + juce::String::repeatedString ("a", 2048) };
    CheckedUpdateDocuments checked (hostile);
    for (int i = 0; i < hostile.size(); ++i)
    {
        auto& checker = *checked.checkers[(size_t) i];
        ASSERT_TRUE (checker.isNewVersionAvailable()) << hostile[i];
        // The checker passes the address on unchanged, so the refusal below applies to this exact
        // string.
        EXPECT_EQ (checker.getLatestUrl(), hostile[i]);
        HostedDialog dialog (&checker);
        dialog.click (dialog.content->getOkButton());
        EXPECT_EQ (dialog.problems, juce::StringArray (Checker::invalidAddressText)) << hostile[i];
    }
    // A single wait after all the clicks covers any late launch. The touch commands would create a
    // file named F if they ran, and strayFileAppeared checks that none did.
    juce::Thread::sleep (300);
    EXPECT_TRUE (opener.recorded().isEmpty());
    EXPECT_FALSE (opener.strayFileAppeared());
}
