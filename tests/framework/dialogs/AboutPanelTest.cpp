/*
 * Checks the about panel's credit line, layout, drawing and buttons, and how FullClientDialog
 * shows it over an editor. The fixture changes the adapter's wrapper type, which a panel reads
 * when it is built, and puts the old value back in TearDown. Buttons reach their addresses through
 * the panel's openAddress function, which tests replace with one that records or returns a fixed
 * result. Clicks are delivered through the message loop, so each click is followed by pump before
 * anything is checked.
 */
#include "DialogFixture.h"

#include "framework/dialogs/AboutPanel.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"

using cmn::AboutPanel;

namespace
{
struct AboutPanelTest : DialogFixture
{
    cmn::IAppAdapter& adapter = *cmn::IAppAdapter::getInstance();
    // Read when the fixture is built, before any test changes it.
    int oldWrapperType = adapter.wrapperType.load();

    void TearDown() override
    {
        // Restored before the base teardown, so later tests start with the wrapper type they had.
        adapter.wrapperType = oldWrapperType;
        DialogFixture::TearDown();
    }
};

TEST_F (AboutPanelTest, CreditLineFollowsTheWrapper)
{
    // Types 1 to 3 each have a credit line; for 6 and 0 the panel gives an empty text.
    const std::pair<int, const char*> cases[] = {
        { 1, "VST Plugin Technology by Steinberg" }, { 2, "VST3 Plugin Technology by Steinberg" },
        { 3, "AU Plugin Technology by Apple" },       { 6, "" },
        { 0, "" },
    };
    for (const auto& [type, text] : cases)
    {
        adapter.wrapperType = type;
        AboutPanel panel;
        EXPECT_EQ (panel.getCreditText(), juce::String (text)) << type;
    }
}

TEST_F (AboutPanelTest, LaysOutItsButtonsAndDrawsItsParts)
{
    adapter.wrapperType = 2;
    AboutPanel panel;
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 360, 420));
    // Buttons are 38 high but 36 apart, so each overlaps the next by 2 pixels (219 + 38 = 257,
    // next at 255); the middle one is joined on both edges, the outer ones only on their inner
    // edge.
    EXPECT_EQ (panel.websiteButton.getBounds(), juce::Rectangle<int> (20, 219, 320, 38));
    EXPECT_EQ (panel.communityButton.getBounds(), juce::Rectangle<int> (20, 255, 320, 38));
    EXPECT_EQ (panel.contactButton.getBounds(), juce::Rectangle<int> (20, 291, 320, 38));
    EXPECT_EQ (panel.websiteButton.getButtonText(), "Website");
    EXPECT_EQ (panel.communityButton.getButtonText(), "Community");
    EXPECT_EQ (panel.contactButton.getButtonText(), "Contact Us");
    EXPECT_TRUE (panel.communityButton.isConnectedOnTop() && panel.communityButton.isConnectedOnBottom());
    EXPECT_FALSE (panel.websiteButton.isConnectedOnTop());
    EXPECT_FALSE (panel.contactButton.isConnectedOnBottom());

    const auto image = paint (panel);
    // The logo at (138, 18), 84 square, scaled once.
    EXPECT_EQ (panel.getScaledLogo().getBounds(), juce::Rectangle<int> (0, 0, 84, 84));
    EXPECT_EQ (leftmostInk (image, { 0, 18, 180, 84 }, 0) >= 0, true);
    // The logo is centred across the panel: (360 - 84) / 2 = 138.
    EXPECT_GT (maxAlpha (image, { 138, 18, 84, 84 }), 0);

    // The pill at ((360 - 64) / 2, 166) in the accent colour, its text in the contrasting colour.
    const auto pill = key (cmn::ColourKeys::toolbarActiveText);
    // Pixels 3 in from each end of the 64-wide pill at (148, 166), on its middle row, show the
    // accent colour.
    EXPECT_EQ (image.getPixelAt (148 + 3, 166 + 12), pill);
    EXPECT_EQ (image.getPixelAt (148 + 60, 166 + 12), pill);
    bool textInPill = false;
    // Any pixel on the pill's middle row that differs in brightness from the accent shows that the
    // pill's text was drawn.
    for (int x = 150; x < 210; ++x)
        textInPill = textInPill || image.getPixelAt (x, 178).getBrightness() != pill.getBrightness();
    EXPECT_TRUE (textInPill);

    // Title and credit line leave ink in their rows; the row between the pill and the buttons is bare.
    const auto background = key (cmn::ColourKeys::dialogBackground);
    // Counts the pixels in an area that differ from the dialog background.
    auto inkIn = [&] (juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) != background ? 1 : 0;
        return count;
    };
    EXPECT_GT (inkIn ({ 0, 100, 360, 30 }), 100);
    EXPECT_GT (inkIn ({ 0, 132, 360, 30 }), 50);
    EXPECT_GT (inkIn ({ 10, 404, 340, 12 }), 50);
    // The gap from y 192 to 208 between pill and buttons must be all background.
    EXPECT_EQ (inkIn ({ 20, 192, 320, 16 }), 0);
    writePngs (panel, "about_panel");

    // Type 6 has no credit line, so the row at y 410 stays background.
    adapter.wrapperType = 6;
    AboutPanel standalone;
    const auto noCredit = paint (standalone);
    int creditInk = 0;
    for (int x = 10; x < 350; ++x)
        creditInk += noCredit.getPixelAt (x, 410) != background ? 1 : 0;
    EXPECT_EQ (creditInk, 0);
}

TEST_F (AboutPanelTest, AShortPanelSqueezesOnlyTheButtons)
{
    AboutPanel panel;
    // At 250 high the buttons keep their top at 219 and give up height: the first keeps 22, the
    // other two 2 each.
    panel.setSize (360, 250);
    EXPECT_EQ (panel.websiteButton.getHeight(), 22);
    EXPECT_EQ (panel.communityButton.getHeight(), 2);
    EXPECT_EQ (panel.contactButton.getHeight(), 2);
    EXPECT_EQ (panel.websiteButton.getY(), 219);

    const auto image = paint (panel);
    // The pill above the buttons still shows its accent colour where it always is.
    EXPECT_EQ (image.getPixelAt (151, 178), key (cmn::ColourKeys::toolbarActiveText));
}

TEST_F (AboutPanelTest, ButtonsOpenTheirAddresses)
{
    AboutPanel panel;
    juce::StringArray opened;
    // Replaces opening with a recorder, so no program is started.
    panel.openAddress = [&] (const juce::String& a)
    {
        opened.add (a);
        return cmn::UrlLauncher::Result::started;
    };
    panel.websiteButton.triggerClick();
    panel.communityButton.triggerClick();
    panel.contactButton.triggerClick();
    // triggerClick posts the click, so the calls arrive only once the message loop runs.
    pump();
    juce::StringArray expected;
    expected.add (adapter.getWebsiteUrl().toString (false));
    expected.add (AboutPanel::communityUrl);
    expected.add (adapter.getContactUrl());
    // The order follows the clicks: website, community, contact.
    EXPECT_EQ (opened, expected);
}

TEST_F (AboutPanelTest, APageThatDidNotOpenIsSaidInABoxOverTheEditor)
{
    using Result = cmn::UrlLauncher::Result;
    // Each failure result should bring one box with its own text; started should bring none.
    const std::pair<Result, const char*> cases[] = {
        { Result::cannotStart, cmn::UrlLauncher::cannotStartText },
        { Result::invalidAddress, cmn::UrlLauncher::invalidAddressText },
        { Result::started, nullptr },
    };
    for (const auto& [result, text] : cases)
    {
        FakeEditor editor;
        editor.setSize (400, 300);
        cmn::FullClientDialog::showAboutPanel (&editor);
        auto* about = cmn::FullClientDialog::findDialogOn (editor);
        ASSERT_NE (about, nullptr);
        auto* panel = dynamic_cast<AboutPanel*> (about->getContent());
        ASSERT_NE (panel, nullptr);
        // Every click reports the fixed result without opening anything.
        panel->openAddress = [r = result] (const juce::String&) { return r; };
        panel->communityButton.triggerClick();
        pump();

        // The about dialog stays; a message box, when there is one, sits over the same editor.
        juce::Array<cmn::FullClientDialog::MessageBox*> boxes;
        // Walks the editor's dialogs and keeps those whose content is a message box; the about
        // dialog's own content is not one.
        for (auto* child : editor.getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                if (auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent()))
                    boxes.add (box);
        if (text == nullptr)
        {
            EXPECT_TRUE (boxes.isEmpty());
        }
        else
        {
            ASSERT_EQ (boxes.size(), 1) << text;
            EXPECT_EQ (boxes[0]->getDescription(), juce::String (text));
        }
        // Closes every dialog, and settle lets the closes finish, so the next case starts from a
        // bare editor.
        for (auto* child : editor.getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                cmn::FullClientDialog::postClose (dialog);
        settle();
    }
}

// In an editor lower than the panel (a plug-in's compact view), the panel is shown smaller and the
// editor keeps its size: the host's window follows the editor's.
TEST_F (AboutPanelTest, ShownOverTheEditorInsideItsBoundsAndTitledAbout)
{
    FakeEditor editor;
    editor.setSize (400, 300);
    cmn::FullClientDialog::showAboutPanel (&editor);
    auto* dialog = cmn::FullClientDialog::findDialogOn (editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dynamic_cast<AboutPanel*> (dialog->getContent()), nullptr);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    // The editor's 300 height less 10 on each side leaves 280 for the 420-high panel, a scale of
    // 280 / 420 = 2/3.
    EXPECT_NEAR (dialog->getContentScale(), 280.0f / 420.0f, 1.0e-6f);
    EXPECT_TRUE (editor.getLocalBounds().reduced (10).contains (dialog->getContentArea()));
    writePngs (editor, "about_dialog");
    cmn::FullClientDialog::postClose (dialog);
    settle();
    // Closing the dialog leaves the editor at the size it had.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
}

} // namespace
