/*
 * Checks cmn::FullClientDialog, a modal dialog spread over its whole parent that frames a content,
 * scaling it down when it does not fit. The tests cover its layout, the overlay that only the
 * first dialog on a parent draws, when outside presses and Escape may close it, and the message
 * boxes built on it along with their callbacks. They also cover dragging, and teardown when the
 * parent goes away. Dialogs are found through findDialogOn and boxes through getContent. Closes
 * complete only once messages run, so tests call settle() or pump() before reading a SafePointer.
 */
#include "DialogFixture.h"

#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"

using cmn::FullClientDialog;

namespace
{
struct FullClientDialogTest : DialogFixture
{
    FakeEditor editor;

    void SetUp() override
    {
        DialogFixture::SetUp();
        editor.setSize (400, 300);
    }

    FullClientDialog* dialogOn (juce::Component& parent) { return FullClientDialog::findDialogOn (parent); }

    FullClientDialog::MessageBox* boxOn (juce::Component& parent)
    {
        auto* d = dialogOn (parent);
        // Null when the parent has no dialog, or when the dialog's content is not a MessageBox.
        return d != nullptr ? dynamic_cast<FullClientDialog::MessageBox*> (d->getContent()) : nullptr;
    }

    /** The box button reporting that result. */
    static FullClientDialog::MessageBox::MsgTextButton* buttonFor (FullClientDialog::MessageBox& box, int result)
    {
        // Finds the button by the result it reports rather than by its place, so tests need not
        // know the layout order.
        for (auto* b : box.getButtons())
            if (b->resultId == result)
                return b;
        return nullptr;
    }
};

// The parent keeps its size: in a plug-in it is the editor, whose size the host's window follows.
// A content needing more than the parent less 10 on each side is shown scaled down to that.
TEST_F (FullClientDialogTest, LargeContentIsShownSmallerAndTheParentKeepsItsSize)
{
    struct Case
    {
        const char* name;
        juce::Point<int> parent, content;
        float scale;
        juce::Rectangle<int> area;
    };
    // Area is the content's rectangle in the dialog. The cases follow scale = min((parent width -
    // 20) / content width, (parent height - 20) / content height), at most 1. For example, 600 by
    // 560 in 400 by 300 gives min(380 / 600, 280 / 560) = 0.5, so the content shows as 300 by 280,
    // centred at x = (400 - 300) / 2 = 50. In 1144 by 456, a 360 by 420 content fits unscaled and
    // centres 18 from the top.
    const Case cases[] = {
        { "room to spare: centred", { 400, 300 }, { 200, 100 }, 1.0f, { 100, 100, 200, 100 } },
        { "just fits: 10 from the edges", { 400, 300 }, { 380, 280 }, 1.0f, { 10, 10, 380, 280 } },
        // The About box in the editor's full view.
        { "less than 20 left: centred", { 1144, 456 }, { 360, 420 }, 1.0f, { 392, 18, 360, 420 } },
        { "twice too large", { 400, 300 }, { 760, 560 }, 0.5f, { 10, 10, 380, 280 } },
        { "too high: the height sets the scale", { 400, 300 }, { 600, 560 }, 0.5f, { 50, 10, 300, 280 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.setSize (c.parent.x, c.parent.y);
        // After the content come closable, armed and the overlay opacity.
        auto dialog = FullClientDialog::show (&editor, "Big", new Content (c.content.x, c.content.y), true, false, 0.5f);
        ASSERT_NE (dialog, nullptr);
        // A second dialog over it leaves the parent alone as well.
        auto second = FullClientDialog::show (&editor, "Bigger", new Content (2000, 2000), true, false, 0.5f);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.parent.x, c.parent.y));
        EXPECT_EQ (dialog->getBounds(), editor.getLocalBounds());
        EXPECT_FLOAT_EQ (dialog->getContentScale(), c.scale);
        EXPECT_EQ (dialog->getContentArea(), c.area);
        EXPECT_EQ (dialog->getContent()->getBoundsInParent(), c.area);
        // The frame reaches 20 past the content area on every side. The Dismiss button, 28 square,
        // sits in the area's top-right corner.
        EXPECT_EQ (dialog->getFrameArea(), c.area.expanded (20));
        EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (c.area.getRight() - 28, c.area.getY(), 28, 28));
        EXPECT_TRUE (editor.getLocalBounds().contains (second->getContentArea()));
        EXPECT_TRUE (second->isCurrentlyModal());

        // Neither close deletes its dialog at once. settle() pumps until no modal component is
        // left, and the parent still has its size afterwards.
        FullClientDialog::postClose (second);
        FullClientDialog::postClose (dialog);
        settle();
        EXPECT_EQ (dialog, nullptr);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.parent.x, c.parent.y));
    }
}

TEST_F (FullClientDialogTest, NullContentShowsNothing)
{
    // A null content, or a null parent, shows nothing and returns null. With a null parent the
    // content passed in is still deleted, and nothing is added to the editor.
    EXPECT_EQ (FullClientDialog::show (&editor, "None", nullptr, true, true, 0.5f), nullptr);
    bool deleted = false;
    EXPECT_EQ (FullClientDialog::show (nullptr, "No parent", new Content (10, 10, &deleted), true, true, 0.5f), nullptr);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (FullClientDialogTest, SecondDialogOnTheSameParentHasNoOverlay)
{
    auto first = FullClientDialog::show (&editor, "1", new Content (100, 100), true, false, 0.5f);
    auto second = FullClientDialog::show (&editor, "2", new Content (100, 100), true, false, 0.5f);
    FakeEditor other;
    other.setSize (400, 300);
    auto elsewhere = FullClientDialog::show (&other, "3", new Content (100, 100), true, false, 0.5f);
    // Only the first dialog on a parent dims it. A second on the same parent has opacity 0, while
    // one on another parent dims that parent at 0.5 again.
    EXPECT_FLOAT_EQ (first->getOverlayOpacity(), 0.5f);
    EXPECT_FLOAT_EQ (second->getOverlayOpacity(), 0.0f);
    EXPECT_FLOAT_EQ (elsewhere->getOverlayOpacity(), 0.5f);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
}

TEST_F (FullClientDialogTest, OutsideClicksAndEscapeCloseOnlyArmedDialogs)
{
    struct Case
    {
        const char* name;
        bool closable, armed;
        bool escape; // else an outside click
        bool closes;
    };
    // closable and armed are the show arguments, and escape picks Escape over a press at (2, 2).
    // closes says whether the dialog is gone once the armed ones have armed. Only the closable,
    // armed dialogs close, whichever way they are asked.
    const Case cases[] = {
        { "armed, outside click", true, true, false, true },  { "armed, Escape", true, true, true, true },
        { "not armed, outside click", true, false, false, false }, { "not armed, Escape", true, false, true, false },
        { "not closable, Escape", false, true, true, false },
    };

    // Each case on an editor of its own, so that the two-second wait is shared.
    std::vector<std::unique_ptr<FakeEditor>> editors;
    // Held by SafePointer, so a closed dialog reads null.
    std::vector<juce::Component::SafePointer<FullClientDialog>> dialogs;
    for (const auto& c : cases)
    {
        editors.push_back (std::make_unique<FakeEditor>());
        editors.back()->setSize (400, 300);
        dialogs.push_back (FullClientDialog::show (editors.back().get(), c.name, new Content (100, 100), c.closable,
                                                   c.armed, 0.5f));
    }

    // Armed dialogs are disarmed for their first two seconds: nothing but Dismiss closes them then.
    for (auto& dialog : dialogs)
    {
        // For their first two seconds all dialogs report unarmed. Escape is consumed (true) but
        // closes nothing, and another key is not consumed. Neither a backdrop press nor an input
        // attempt while modal closes them either, as the check after the pump shows.
        EXPECT_FALSE (dialog->isArmed());
        click (*dialog, { 2, 2 });
        EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        dialog->inputAttemptWhenModal();
        EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
    }
    pump();
    for (auto& dialog : dialogs)
        ASSERT_NE (dialog, nullptr);

    // The Dismiss button works at once.
    auto early = FullClientDialog::show (&editor, "early", new Content (100, 100), true, true, 0.5f);
    early->getDismissButton()->triggerClick();
    pump();
    EXPECT_EQ (early, nullptr);

    // Pumps until every dialog shown armed reports armed. The dialogs shown unarmed are not waited
    // on.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (size_t i = 0; i < dialogs.size(); ++i)
            if (cases[i].armed && ! dialogs[i]->isArmed())
                return false;
        return true;
    }));

    for (size_t i = 0; i < dialogs.size(); ++i)
    {
        auto& dialog = *dialogs[i];
        // Each armed dialog then gets its Escape or its outside press. Every dialog also gets a
        // press 3 pixels inside the frame's top-left corner, and the check after the pump shows
        // that this press closes nothing.
        if (cases[i].escape)
            EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            click (dialog, { 2, 2 });
        // A click on the panel around the content starts a drag, never a close.
        click (dialog, dialog.getFrameArea().getTopLeft() + juce::Point<int> (3, 3));
    }
    pump();
    for (size_t i = 0; i < dialogs.size(); ++i)
        EXPECT_EQ (dialogs[i] == nullptr, cases[i].closes) << cases[i].name;

    // Ends the dialogs still open and lets their deletions run before the editors beneath them are
    // destroyed.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
}

TEST_F (FullClientDialogTest, MessageBoxButtonsReportTheirResultOnce)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::Component*, juce::ModalComponentManager::Callback*)> show;
        int pressed;
        juce::Array<int> expectedResults;
    };
    // showMessage's button and showOkCancel's OK button report 1, and Cancel reports 0.
    // showMessageBox reports the number paired with each label, so B gives 9. Each show takes
    // ownership of the callback, and the test expects it deleted exactly once.
    const Case cases[] = {
        { "message", [] (auto* p, auto* cb) { FullClientDialog::showMessage (p, "Hello", cb, "Okay"); }, 1, { 1 } },
        { "ok", [] (auto* p, auto* cb) { FullClientDialog::showOkCancel (p, "Sure?", cb, "Do it"); }, 1, { 1 } },
        { "cancel", [] (auto* p, auto* cb) { FullClientDialog::showOkCancel (p, "Sure?", cb, "Do it"); }, 0, { 0 } },
        { "list", [] (auto* p, auto* cb) { FullClientDialog::showMessageBox (p, "Pick", { { "A", 7 }, { "B", 9 } }, cb); },
          9, { 9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<int> results;
        int deletions = 0;
        c.show (&editor, new CountingCallback (results, deletions));
        auto* box = boxOn (editor);
        ASSERT_NE (box, nullptr);
        auto* button = buttonFor (*box, c.pressed);
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        // The second click comes before the close has run. results must still hold one entry, and
        // the callback must be deleted once.
        button->triggerClick(); // a double click reports once
        settle();
        EXPECT_EQ (results, c.expectedResults);
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (dialogOn (editor), nullptr);
    }
}

TEST_F (FullClientDialogTest, OkStandsAboveCancelAndTheBoxHasItsSize)
{
    int deletions = 0;
    juce::Array<int> results;
    FullClientDialog::showOkCancel (&editor, "Sure?", new CountingCallback (results, deletions), "Do it");
    auto* box = boxOn (editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getGlyph(), "H");
    // The dialog is named with the product title from IAppAdapter.
    EXPECT_EQ (dialogOn (editor)->getName(), cmn::IAppAdapter::getInstance()->getProductTitle());
    auto* ok = buttonFor (*box, 1);
    auto* cancel = buttonFor (*box, 0);
    EXPECT_EQ (ok->getButtonText(), "Do it");
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    // OK is laid out above Cancel, and Cancel ends padding above the box's bottom. Each button is
    // 28 high.
    EXPECT_LT (ok->getBottom(), cancel->getY());
    EXPECT_EQ (cancel->getBottom(), box->getHeight() - FullClientDialog::MessageBox::padding);
    EXPECT_EQ (ok->getHeight(), 28);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();

    // One button and a one-line text: text height + 194 high (211 for a line of 17; the bold
    // face lays out a line of 14 at height 14).
    FullClientDialog::showMessage (&editor, "Preset name must not be empty");
    box = boxOn (editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getGlyph(), "G");
    EXPECT_EQ (box->getTextLayout().getNumLines(), 1);
    const int lineHeight = (int) box->getTextLayout().getHeight();
    EXPECT_EQ (lineHeight, 14);
    // A 270-wide box with one 14-high line is 14 + 194 = 208 high. The text area starts at (16,
    // 84), is 238 wide (270 - 2 * 16), and ends at 84 + 74 = 158. The button starts at 164 and is
    // 28 high, leaving 16 below it (208 - 192).
    EXPECT_EQ (box->getBounds().getWidth(), 270);
    EXPECT_EQ (box->getBounds().getHeight(), lineHeight + 194);
    // The text takes what the glyph row and the button leave.
    EXPECT_EQ (box->getTextArea(), juce::Rectangle<float> (16.0f, 84.0f, 238.0f, (float) lineHeight + 60.0f));
    EXPECT_EQ (box->getButtons().getFirst()->getBounds(), juce::Rectangle<int> (16, lineHeight + 150, 238, 28));

    // Line breaks are kept.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
    // The \n splits the text into two lines, and the height still follows text height + 194.
    FullClientDialog::showMessage (&editor, "Preset Load Failure\nUnable to load preset!");
    box = boxOn (editor);
    EXPECT_EQ (box->getTextLayout().getNumLines(), 2);
    EXPECT_EQ (box->getBounds().getHeight(), (int) box->getTextLayout().getHeight() + 194);
}

TEST_F (FullClientDialogTest, ClosingByOtherMeansDeletesTheCallbackUncalled)
{
    juce::Array<int> results;
    int deletions = 0;
    // This showMessage dialog is unarmed, so the press outside below leaves it open.
    FullClientDialog::showMessage (&editor, "Hello", new CountingCallback (results, deletions));
    auto dialog = juce::Component::SafePointer<FullClientDialog> (dialogOn (editor));
    ASSERT_NE (dialog, nullptr);

    // Not armed: an outside click leaves it open.
    click (*dialog, { 1, 1 });
    pump();
    ASSERT_NE (dialog, nullptr);

    // Dismiss closes without choosing a button, so the callback is deleted once and never called.
    dialog->getDismissButton()->triggerClick();
    settle();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (results.isEmpty());
    EXPECT_EQ (deletions, 1);
}

TEST_F (FullClientDialogTest, ArmedMessageHasNoCallbackAndItsWarningGlyph)
{
    // showArmedMessage takes no callback. Its box has the glyph "." and one button with the given
    // text, and the dialog is closable.
    FullClientDialog::showArmedMessage (&editor, "Careful", "Fine");
    auto* box = boxOn (editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getGlyph(), ".");
    EXPECT_EQ (box->getButtons().getFirst()->getButtonText(), "Fine");
    EXPECT_TRUE (dialogOn (editor)->isClosable());
}

TEST_F (FullClientDialogTest, DraggedContentStaysInsideTheDialog)
{
    struct Case
    {
        const char* name;
        juce::Point<int> content;
        juce::Point<int> topLeftMost;
    };
    // Pulled past the top-left corner, the content keeps 20 pixels from it, or what it has when
    // it is shown smaller.
    const Case cases[] = {
        { "shown at its size", { 200, 100 }, { 20, 20 } },
        { "shown at half its size", { 760, 560 }, { 10, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case drags the content from its centre to (5000, 5000), then back toward (-5000,
        // -5000). The far move stops with the content area flush against the dialog's right and
        // bottom edges, so the frame, 20 larger each way, passes beyond them. The back move stops
        // 20 from the top-left corner, or 10 when the content is shown at half size.
        auto dialog = FullClientDialog::show (&editor, "drag", new Content (c.content.x, c.content.y), true, false, 0.5f);
        const auto start = dialog->getContentArea().getCentre();
        dialog->mouseDown (mouseAt (*dialog, start));
        auto drag = mouseAt (*dialog, start);
        dialog->mouseDrag (drag.withNewPosition (juce::Point<float> (5000.0f, 5000.0f)));
        dialog->mouseUp (drag);
        const auto area = dialog->getContentArea();
        EXPECT_TRUE (dialog->getLocalBounds().contains (area));
        EXPECT_EQ (area.getRight(), dialog->getWidth());
        EXPECT_EQ (area.getBottom(), dialog->getHeight());
        EXPECT_EQ (dialog->getFrameArea(), area.expanded (20));

        dialog->mouseDown (mouseAt (*dialog, area.getCentre()));
        dialog->mouseDrag (drag.withNewPosition (juce::Point<float> (-5000.0f, -5000.0f)));
        dialog->mouseUp (drag);
        EXPECT_EQ (dialog->getContentArea().getPosition(), c.topLeftMost);
        FullClientDialog::postClose (dialog);
        settle();
    }
}

TEST_F (FullClientDialogTest, CloseEnclosingClosesTheDialogAroundAComponent)
{
    auto* content = new Content (100, 100);
    auto* inner = new juce::Component();
    content->addChildComponent (inner);
    // Neither closable nor armed, so here only closeEnclosing can close it. With null, or with the
    // editor (which holds the dialog but is not inside it), closeEnclosing does nothing. With a
    // component nested in the content, it closes the dialog.
    auto dialog = FullClientDialog::show (&editor, "t", content, false, false, 0.5f);
    FullClientDialog::closeEnclosing (nullptr);
    FullClientDialog::closeEnclosing (&editor);
    pump();
    ASSERT_NE (dialog, nullptr);
    FullClientDialog::closeEnclosing (inner);
    settle();
    EXPECT_EQ (dialog, nullptr);
    // A JUCE component does not delete its children when it is destroyed, so inner is deleted
    // here, after the content has gone.
    delete inner;
}

TEST_F (FullClientDialogTest, EndingOneEditorsModalComponentsLeavesOtherInstancesAlone)
{
    FakeEditor other;
    other.setSize (400, 300);
    bool mineDeleted = false, othersDeleted = false;
    auto mine = FullClientDialog::show (&editor, "mine", new Content (600, 500, &mineDeleted), true, true, 0.5f);
    auto others = FullClientDialog::show (&other, "other", new Content (100, 100, &othersDeleted), true, true, 0.5f);

    // The content on this editor is deleted at once, before any pump, while the editor it sat on
    // still exists. The dialog itself is gone after settle. The other editor's dialog stays modal
    // with its content alive.
    FullClientDialog::endModalComponentsIn (editor);
    // The content goes now, while what it uses still lives.
    EXPECT_TRUE (mineDeleted);
    EXPECT_EQ (dialogOn (editor), nullptr);
    // Even with a 600 by 500 content, the editor is 400 by 300 before and after.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    settle();
    EXPECT_EQ (mine, nullptr);
    ASSERT_NE (others, nullptr);
    EXPECT_TRUE (others->isCurrentlyModal());
    EXPECT_FALSE (othersDeleted);
    FullClientDialog::postClose (others);
    settle();
    EXPECT_TRUE (othersDeleted);
}

TEST_F (FullClientDialogTest, ACallbackThatDeletesTheEditorIsSafe)
{
    auto* host = new FakeEditor();
    host->setSize (400, 300);
    // The host ends its modal components while it is being destroyed, and the callback below
    // destroys the host from inside the dialog's close. The test expects result 1 reported once
    // and the callback deleted once.
    host->onDelete = [host] { FullClientDialog::endModalComponentsIn (*host); };
    juce::Array<int> results;
    int deletions = 0;
    FullClientDialog::showOkCancel (host, "Close everything?",
                                    new CountingCallback (results, deletions, [host] (int) { delete host; }), "Yes");
    auto* box = boxOn (*host);
    ASSERT_NE (box, nullptr);
    buttonFor (*box, 1)->triggerClick();
    settle();
    EXPECT_EQ (results, juce::Array<int> ({ 1 }));
    EXPECT_EQ (deletions, 1);
}

TEST_F (FullClientDialogTest, ADialogOutlivingItsParentDoesNotTouchIt)
{
    bool deleted = false;
    juce::Component::SafePointer<FullClientDialog> dialog;
    {
        FakeEditor shortLived;
        shortLived.setSize (300, 200);
        // The parent is destroyed at the end of this scope while the dialog is still on it. After
        // settle, both the dialog and its content are deleted.
        dialog = FullClientDialog::show (&shortLived, "t", new Content (600, 500, &deleted), true, false, 0.5f);
    }
    settle();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (deleted);
}

TEST_F (FullClientDialogTest, PaintsOverlayShadowAndPanel)
{
    // No callback is passed: an OK/Cancel box can be shown without one.
    FullClientDialog::showOkCancel (&editor, "Replace the preset \"Crunch\" with the current settings?", nullptr, "Replace");
    auto* dialog = dialogOn (editor);
    const auto image = paintAt (editor, 1.0f);
    writePngs (editor, "message_box_ok_cancel");

    // Half-black overlay over the editor's blue.
    const auto corner = image.getPixelAt (2, 2);
    const auto blue = juce::Colour (0xff3a6ea5);
    // At (2, 2) only the overlay covers the editor, so red and blue come out at half the editor's
    // 0x3a and 0xa5, within 2.
    EXPECT_NEAR (corner.getRed(), blue.getRed() / 2, 2);
    EXPECT_NEAR (corner.getBlue(), blue.getBlue() / 2, 2);

    const auto content = dialog->getContent()->getBounds();
    // Two pixels left of the content is still the panel, in dialogBackground.
    EXPECT_EQ (image.getPixelAt (content.getX() - 2, content.getCentreY()), key (cmn::ColourKeys::dialogBackground));
    // The shadow darkens the overlay just below the panel.
    const auto belowPanel = image.getPixelAt (content.getCentreX(), content.getBottom() + 8);
    EXPECT_LT (belowPanel.getBrightness(), corner.getBrightness());

    // At scale 2 the 400-wide editor paints 800 wide, and the same panel pixel, at doubled
    // coordinates, keeps its colour.
    const auto twice = paintAt (editor, 2.0f);
    EXPECT_EQ (twice.getWidth(), 800);
    EXPECT_EQ (twice.getPixelAt ((content.getX() - 2) * 2, content.getCentreY() * 2),
               key (cmn::ColourKeys::dialogBackground));
}

} // namespace
