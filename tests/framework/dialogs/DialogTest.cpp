/*
 * Checks cmn::Dialog, a card laid over an owner component. The tests cover where the card and its
 * close button land, which keys and presses close it, and that a close reports a result once and
 * deletes the dialog. They also cover how child dialogs are torn down, and how an owner too small
 * for the content is enlarged and later restored. Each test builds the dialog on a 400 by 300
 * FakeEditor through open(), whose onResult appends to results so the reported codes can be
 * compared.
 */
#include "DialogFixture.h"

#include "framework/dialogs/Dialog.h"

using cmn::Dialog;

namespace
{
struct DialogTest : DialogFixture
{
    FakeEditor owner;
    juce::Array<int> results;

    void SetUp() override
    {
        DialogFixture::SetUp();
        owner.setSize (400, 300);
    }

    // Returns a raw pointer. Tests hold it in a SafePointer, so once a close has run they see null
    // rather than reading a dangling pointer.
    Dialog* open (int w = 200, int h = 100, bool* deleted = nullptr)
    {
        auto* dialog = new Dialog (owner, std::make_unique<Content> (w, h, deleted), true);
        dialog->onResult = [this] (int r) { results.add (r); };
        return dialog;
    }
};

TEST_F (DialogTest, CardSitsInTheMiddleWithItsCloseButton)
{
    juce::Component::SafePointer<Dialog> dialog (open());
    EXPECT_EQ (dialog->getBounds(), owner.getLocalBounds());
    // A 200 by 100 content centred in 400 by 300 lands at (100, 100). The close button sits 35 in
    // from the content's right edge (300 - 35 = 265) and 8 below its top (108), 28 square.
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));
    EXPECT_EQ (dialog->getCloseButton()->getBounds(), juce::Rectangle<int> (265, 108, 28, 28));

    // Resizing the owner lays the dialog out again: in 600 by 500 the same content centres at
    // (200, 200).
    owner.setSize (600, 500);
    EXPECT_EQ (dialog->getBounds(), owner.getLocalBounds());
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (200, 200, 200, 100));

    writePngs (owner, "dialog_base");
    const auto image = paintAt (owner, 1.0f);
    // Pixel (300, 250) is the card's centre in the 600 by 500 owner. Pixel (50, 50) lies outside
    // the card, where the backdrop halves the editor's blue 0xa5, within 2.
    EXPECT_EQ (image.getPixelAt (300, 250), key (cmn::ColourKeys::dialogBackground));
    const auto backdrop = image.getPixelAt (50, 50);
    EXPECT_NEAR (backdrop.getBlue(), 0xa5 / 2, 2);

    dialog->getCloseButton()->triggerClick();
    // The close does not delete the dialog at once, so settle() pumps until no modal component
    // remains before the SafePointer can read null. The close button reports 0.
    settle();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (results, juce::Array<int> ({ 0 }));
}

TEST_F (DialogTest, EscapeAndPressesCloseAsTheyShould)
{
    struct Case
    {
        const char* name;
        std::function<void (Dialog&)> act;
        bool keepOpen;
        bool closes;
    };
    // Each case opens a fresh dialog, and keepOpen sets keepOpenOnOutsideClick. After one pump,
    // closes says whether the dialog is gone with result 0, or still open with nothing reported.
    // Shift+Escape and other keys return false, so they are not consumed.
    const Case cases[] = {
        { "Escape", [] (Dialog& d) { EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, false, true },
        { "Shift+Escape",
          [] (Dialog& d) {
              EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
          },
          false, false },
        { "other key", [] (Dialog& d) { EXPECT_FALSE (d.keyPressed (juce::KeyPress ('x'))); }, false, false },
        { "press on the backdrop", [] (Dialog& d) { click (d, { 5, 5 }); }, false, true },
        { "press on the backdrop, kept open", [] (Dialog& d) { click (d, { 5, 5 }); }, true, false },
        { "press on the card", [] (Dialog& d) { click (d, d.getContent()->getBounds().getCentre()); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        results.clear();
        juce::Component::SafePointer<Dialog> dialog (open());
        dialog->keepOpenOnOutsideClick = c.keepOpen;
        c.act (*dialog);
        pump();
        EXPECT_EQ (dialog == nullptr, c.closes);
        EXPECT_EQ (results, c.closes ? juce::Array<int> ({ 0 }) : juce::Array<int>());
        // Deletes the dialogs still open. For closed ones the SafePointer is null, and deleting
        // null does nothing.
        delete dialog.getComponent();
    }
}

TEST_F (DialogTest, ACallbackThatDeletesTheDialogAndTwoClosesDeleteOnce)
{
    juce::Component::SafePointer<Dialog> dialog (open());
    int calls = 0;
    dialog->onResult = [&] (int) {
        ++calls;
        delete dialog.getComponent();
    };
    // Both closeAsync calls return true. Yet the test expects a single callback call, even though
    // that callback deletes the dialog itself.
    EXPECT_TRUE (Dialog::closeAsync (dialog, 3));
    EXPECT_TRUE (Dialog::closeAsync (dialog, 4));
    pump();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (calls, 1);
}

TEST_F (DialogTest, ClosingChildDialogsDeletesThemDeepWithoutCallbacks)
{
    juce::Component level1, level2;
    owner.addAndMakeVisible (level1);
    level1.setSize (400, 300);
    level1.addAndMakeVisible (level2);
    level2.setSize (400, 300);
    bool deleted = false;
    auto* deep = new Dialog (level2, std::make_unique<Content> (100, 100, &deleted), false);
    deep->onResult = [this] (int r) { results.add (r); };
    juce::Component::SafePointer<Dialog> shallow (open());

    // Deletes, with no pump, both the dialog two levels down and the one directly on owner, and
    // leaves level1 as owner's only child. The pump that follows shows that no onResult ran.
    Dialog::closeChildDialogs (owner);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (shallow, nullptr);
    EXPECT_EQ (level2.getNumChildComponents(), 0);
    EXPECT_EQ (owner.getNumChildComponents(), 1);
    pump();
    EXPECT_TRUE (results.isEmpty());
}

TEST_F (DialogTest, AnEnlargedOwnerGetsItsSizeBackUnlessItIsGone)
{
    // A 600 by 500 content does not fit 400 by 300, so the owner grows to 650 by 550, which is 50
    // more than the content each way. The dialog saves (400, 300) and restores it when it is
    // deleted.
    auto* dialog = open (600, 500);
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 650, 550));
    EXPECT_EQ (dialog->getSavedOwnerSize(), juce::Point<int> (400, 300));
    delete dialog;
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    Dialog* orphan = nullptr;
    {
        FakeEditor shortLived;
        shortLived.setSize (100, 100);
        // Here the owner is destroyed before its dialog. Deleting the dialog afterwards must leave
        // the destroyed owner untouched.
        orphan = new Dialog (shortLived, std::make_unique<Content> (600, 500), true);
    }
    delete orphan; // its owner is gone: nothing to resize
}

} // namespace
