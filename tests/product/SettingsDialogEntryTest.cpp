/*
 * Checks that the settings dialog opens only over a plug-in editor: a plain component gets none,
 * while the editor gets a closable dialog that holds a SettingsDialog, carries the product title
 * as its name and has a half-opaque overlay.
 */
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/dialogs/SettingsDialog.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using cmn::FullClientDialog;

TEST (SettingsDialogEntry, OpensOverThePluginEditorOnly)
{
    GrindstoneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::Component notAnEditor;
    // A bare component stands in for a non-editor parent, so no dialog may be found on it.
    FullClientDialog::showSettingsDialog (&notAnEditor);
    EXPECT_EQ (FullClientDialog::findDialogOn (notAnEditor), nullptr);

    FullClientDialog::showSettingsDialog (editor.get());
    auto* dialog = FullClientDialog::findDialogOn (*editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_NE (dynamic_cast<cmn::SettingsDialog*> (dialog->getContent()), nullptr);
    EXPECT_EQ (dialog->getName(), cmn::IAppAdapter::getInstance()->getProductTitle());
    EXPECT_TRUE (dialog->isClosable());
    EXPECT_EQ (dialog->getOverlayOpacity(), 0.5f);

    // The dialog is ended while its editor still exists, before the editor is destroyed.
    FullClientDialog::endModalComponentsIn (*editor);
    editor.reset();
    // Queued messages run for 30 ms before the test returns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
