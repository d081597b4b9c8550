/*
 * Opens the product editor in a desktop window as a host would. One test checks that the editor
 * takes keyboard focus on opening and gets it back after a FullClientDialog message box, shown
 * without a modal loop, closes. The other checks that the render manager is attached only while
 * the editor shows inside a parent window, and detaches once the editor is removed from it.
 * EditorOnDesktop builds the processor and then the editor, and tears them down in reverse order.
 */
#include <gtest/gtest.h>

#include "framework/dialogs/FullClientDialog.h"
#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

namespace
{
/** The product editor in a window of its own, as a host shows it. */
struct EditorOnDesktop
{
    EditorOnDesktop()
    {
        auto settings = cmn::SettingsFile::getInstance();
        // Stored in the shared settings before createEditor, so the editor starts in that view.
        settings->setValue ("view_mode", 0);
        processor = std::make_unique<GrindstoneProcessor>();
        editor.reset (dynamic_cast<GrindstoneEditor*> (processor->createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        editor->toFront (true);
        pumpMessagesUntil ([this] { return editor->isShowing(); }, 2000);
    }

    ~EditorOnDesktop()
    {
        // The editor goes before the processor it was created from.
        editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    }

    // true also counts focus held by any child of the editor.
    bool editorHasFocus() const { return editor->hasKeyboardFocus (true); }

    std::unique_ptr<GrindstoneProcessor> processor;
    std::unique_ptr<GrindstoneEditor> editor;
};
} // namespace

TEST (EditorWindow, FocusOnOpeningAndAfterADialogClosesWithoutAModalLoop)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    EditorOnDesktop window;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.editorHasFocus(); }, 2000)) << "focus on opening";
    // No modal component is open at the start, so the one found later comes from showMessage.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The box returns at once: the user answers it later, from the message loop.
    cmn::FullClientDialog::showMessage (window.editor.get(), "Saved.");
    auto* dialog = cmn::FullClientDialog::findDialogOn (*window.editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // Closes through the message queue, so the test pumps until the dialog is gone.
    cmn::FullClientDialog::postClose (dialog);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cmn::FullClientDialog::findDialogOn (*window.editor) == nullptr; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.editorHasFocus(); }, 2000)) << "focus after the dialog closed";
}

TEST (EditorWindow, RenderManagerFollowsTheWindow)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    // As a plug-in wrapper holds it: a child of the host's window.
    auto processor = std::make_unique<GrindstoneProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* ours = dynamic_cast<GrindstoneEditor*> (editor.get());
    juce::Component hostWindow;
    hostWindow.setSize (editor->getWidth(), editor->getHeight());
    hostWindow.addAndMakeVisible (*editor);
    // Built but not yet on screen, so the manager stays detached.
    EXPECT_FALSE (ours->getRenderManager().isAttached()) << "not yet showing";
    hostWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    hostWindow.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }, 2000));
    EXPECT_TRUE (ours->getRenderManager().isAttached());
    hostWindow.removeChildComponent (editor.get());
    // Checked with no message pumping: removing the editor from its parent detaches the manager at
    // once.
    EXPECT_FALSE (ours->getRenderManager().isAttached());
    hostWindow.removeFromDesktop();
}
