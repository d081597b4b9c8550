/*
 * Checks that dialogs shown over the editor appear, report their result and go away: boxes posted
 * from a worker thread, dialogs asked of the processor, preset load failures, the About menu
 * entry, and which components still get events while a dialog is modal. One test deletes an editor
 * and its processor with dialogs open while another instance's dialog must stay. settle pumps
 * messages for a fixed time, boxOn finds the message box shown on a component, and press clicks
 * buttons by result id.
 */
#include "framework/dialogs/AboutPanel.h"
#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/dialogs/IDraggableComponent.h"
#include "framework/editor/PluginEditor.h"
#include "pedalboard/presets/PresetManager.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using cmn::FullClientDialog;

namespace
{
void settle()
{
    // The predicate is never true, so this always pumps for the full 60.
    pumpMessagesUntil ([] { return false; }, 60);
}

FullClientDialog::MessageBox* boxOn (juce::Component& parent)
{
    auto* dialog = FullClientDialog::findDialogOn (parent);
    // Null when nothing is shown, or when the shown content is not a message box.
    return dialog != nullptr ? dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent()) : nullptr;
}

void press (FullClientDialog::MessageBox& box, int result)
{
    // Clicks every button with that result id; an id with no button clicks nothing.
    for (auto* b : box.getButtons())
        if (b->resultId == result)
            b->triggerClick();
}

TEST (EditorDialogs, MessagesPostedFromAWorkerShowOnTheEditorAndReportTheirButton)
{
    struct Case
    {
        const char* name;
        bool okCancel;
        int pressed;
    };
    // Each row: trace name, whether the box has two buttons, and the result id the pressed button
    // must report (1 confirms, 0 cancels).
    const Case cases[] = { { "OK", true, 1 }, { "Cancel", true, 0 }, { "Okay", false, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GrindstoneProcessor processor;
        auto* editor = processor.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);

        // Starts at -1 so that any reported result, 0 included, ends the wait below.
        std::atomic<int> result { -1 };
        // The post is made from another thread and joined first, so the box can only appear once
        // this thread pumps messages.
        std::thread worker ([&] {
            if (c.okCancel)
                processor.postEditorMessage ("Overwrite the preset?", [&] (int r) { result = r; }, "Overwrite");
            else
                processor.postEditorMessageBox ("Preset saved", [&] (int r) { result = r; });
        });
        worker.join();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*editor) != nullptr; }));
        auto* box = boxOn (*editor);
        EXPECT_EQ (box->getButtons().size(), c.okCancel ? 2 : 1);
        // The confirming button comes last and carries the caller's label, or "Okay" on a
        // one-button box.
        EXPECT_EQ (box->getButtons().getLast()->getButtonText(), c.okCancel ? "Overwrite" : "Okay");
        press (*box, c.pressed);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return result.load() >= 0; }));
        EXPECT_EQ (result.load(), c.pressed);
        settle();
        EXPECT_EQ (FullClientDialog::findDialogOn (*editor), nullptr);
        delete editor;
    }
}

TEST (EditorDialogs, ShowDialogOnEditorUsesTheLightOverlay)
{
    GrindstoneProcessor processor;
    auto* content = new juce::Component();
    content->setSize (100, 100);
    // With no editor yet the request fails.
    EXPECT_FALSE (processor.showDialogOnEditor ("Title", content, 1, 1));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // Null content also fails, even with an editor open.
    EXPECT_FALSE (processor.showDialogOnEditor ("Title", nullptr, 1, 1));
    EXPECT_TRUE (processor.showDialogOnEditor ("Title", content, 1, 1));
    auto* dialog = FullClientDialog::findDialogOn (*editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Title");
    // Dialogs asked of the processor use a 0.25 overlay, lighter than the About panel's 0.5.
    EXPECT_FLOAT_EQ (dialog->getOverlayOpacity(), 0.25f);
    EXPECT_TRUE (dialog->isClosable());
    FullClientDialog::postClose (dialog);
    settle();
}

TEST (EditorDialogs, PresetFailuresShowAsAMessageBox)
{
    GrindstoneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* presets = dynamic_cast<gsc::PresetManager*> (processor.getPresetManager());
    ASSERT_NE (presets, nullptr);
    // A failed loose load reports false and shows its box at once, with one "Okay" button and two
    // lines of text.
    EXPECT_FALSE (presets->loadLoosePreset (nullptr, editor.get()));
    auto* box = boxOn (*editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getButtons().getFirst()->getButtonText(), "Okay");
    EXPECT_EQ (box->getTextLayout().getNumLines(), 2);
    // Dismisses the box, then pumps so it is gone before the next case.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();

    // A listed preset whose file went away since the folder was read.
    ASSERT_TRUE (presets->saveNewPreset ("Gone", ""));
    const auto file = presets->getCurrentPreset()->file;
    // Loads another preset so the deleted one is not current when it is asked for.
    presets->loadDefaultPreset();
    ASSERT_TRUE (file.deleteFile());
    for (int p = 0; p < presets->getNumPresets(); ++p)
        if (presets->getPresetAt (p)->name == "Gone")
            presets->loadPresetAt (p);
    // The failed load leaves the current preset where it was; this box only appears once messages
    // are pumped.
    EXPECT_NE (presets->getCurrentPreset()->name, "Gone");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return boxOn (*editor) != nullptr; }));
    EXPECT_EQ (boxOn (*editor)->getTextLayout().getNumLines(), 2);
    screenshots::writeScaled (*editor, "preset_load_failure");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
}

TEST (EditorDialogs, EditorAndProcessorGoWhileDialogsAreOpenAndAnotherInstanceKeepsItsOwn)
{
    auto other = std::make_unique<GrindstoneProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other->createEditorIfNeeded());
    // A dialog on a second instance, which must stay modal after the first editor and processor
    // are gone.
    FullClientDialog::showMessage (otherEditor.get(), "Stays");

    auto processor = std::make_unique<GrindstoneProcessor>();
    auto* editor = processor->createEditorIfNeeded();
    ASSERT_NE (dynamic_cast<cmn::PluginEditor*> (editor), nullptr);
    editor->setSize (1144, 400);
    int calls = 0, deletions = 0;
    // Counts both results and its own destruction, to tell a dismissed box from one destroyed with
    // its editor.
    struct Callback : juce::ModalComponentManager::Callback
    {
        Callback (int& c, int& d) : calls (c), deletions (d) {}
        ~Callback() override { ++deletions; }
        void modalStateFinished (int) override { ++calls; }
        int &calls, &deletions;
    };
    FullClientDialog::showOkCancel (editor, "Apply?", new Callback (calls, deletions), "Apply");
    FullClientDialog::showAboutPanel (editor);
    EXPECT_EQ (editor->getHeight(), 400); // the about panel is shown smaller instead
    auto content = std::make_unique<juce::Component>();
    content->setSize (100, 80);
    // Held through a SafePointer, which reads null once the dialog is deleted.
    juce::Component::SafePointer<cmn::Dialog> plainDialog (new cmn::Dialog (*editor, std::move (content), true));

    delete editor;
    EXPECT_EQ (deletions, 1); // the box went with the editor, uncalled
    // Deleting the editor also deleted the plain dialog built on it.
    EXPECT_EQ (plainDialog, nullptr);
    processor.reset();
    settle();
    // Destroyed without ever being called, even after the processor goes and messages are pumped.
    EXPECT_EQ (calls, 0);

    auto* staying = FullClientDialog::findDialogOn (*otherEditor);
    ASSERT_NE (staying, nullptr);
    EXPECT_TRUE (staying->isCurrentlyModal());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
}

} // namespace

namespace
{
TEST (EditorDialogs, TheMenusAboutEntryShowsTheAboutPanel)
{
    GrindstoneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* pluginEditor = dynamic_cast<cmn::PluginEditor*> (editor.get());
    ASSERT_NE (pluginEditor, nullptr);
    const auto fullSize = editor->getBounds();
    bool found = false;
    // Runs every entry labelled "About..."; the assert after the loop needs at least one.
    for (auto& item : pluginEditor->getMenuItems())
        if (item.text == "About...")
        {
            found = true;
            item.action();
        }
    ASSERT_TRUE (found);
    auto* dialog = FullClientDialog::findDialogOn (*editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dynamic_cast<cmn::AboutPanel*> (dialog->getContent()), nullptr);
    EXPECT_TRUE (dialog->isClosable());
    // The About dialog uses the 0.5 overlay.
    EXPECT_FLOAT_EQ (dialog->getOverlayOpacity(), 0.5f);

    // The box is taller than the room in both views: it shows smaller, the editor keeps its size
    // (a host's window would have to follow it).
    settle();
    EXPECT_EQ (editor->getBounds(), fullSize);
    screenshots::writeScaled (*editor, "about_full");
    // Switches to the compact view with the dialog still open; it must survive the switch, and
    // closing it must not resize the editor.
    pluginEditor->setViewMode (true);
    settle();
    ASSERT_NE (FullClientDialog::findDialogOn (*editor), nullptr);
    const auto compactSize = editor->getBounds();
    screenshots::writeScaled (*editor, "about_compact");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
    EXPECT_EQ (editor->getBounds(), compactSize);
    pluginEditor->setViewMode (false);
}
} // namespace

namespace
{
TEST (EditorDialogs, WhichComponentsStillGetEventsWhileADialogIsModal)
{
    GrindstoneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    struct Floating : juce::Component, cmn::IDraggableComponent
    {
    };
    Floating floating;
    juce::Component plain;

    // Both use a 0.5 overlay and differ only in the fifth argument. Arming takes pumped messages,
    // hence the wait.
    auto armedDialog = FullClientDialog::show (editor.get(), "a", new juce::Component(), true, true, 0.5f);
    auto steadyDialog = FullClientDialog::show (editor.get(), "b", new juce::Component(), true, false, 0.5f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return armedDialog->isArmed(); }));

    // Once armed, a dialog lets events reach the editor underneath; the other dialog does not.
    EXPECT_TRUE (armedDialog->canModalEventBeSentToComponent (editor.get()));
    EXPECT_FALSE (steadyDialog->canModalEventBeSentToComponent (editor.get()));
    for (auto* dialog : { armedDialog.getComponent(), steadyDialog.getComponent() })
    {
        // Either dialog passes events to a component marked IDraggableComponent and blocks a plain
        // one.
        EXPECT_TRUE (dialog->canModalEventBeSentToComponent (&floating));
        EXPECT_FALSE (dialog->canModalEventBeSentToComponent (&plain));
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    settle();
}
} // namespace
