#include <gtest/gtest.h>

#include "framework/PluginEditor.h"
#include "framework/PluginToolbar.h"
#include "pedalboard/PresetActionToolbar.h"
#include "pedalboard/PresetsComp.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"

#include <atomic>
#include <thread>

// A host restores the state from a thread of its own while the editor is open: the preset bar
// hears of the load on that thread and rebuilds its menu under the message manager lock while
// the message thread runs. Built with ThreadSanitizer (KG_TSAN), this run must give no race
// report; in any build it must not deadlock, and the menu must follow the last load.
TEST (PresetBarThreads, ARestoreOnAHostThreadRebuildsTheOpenEditorsMenu)
{
    GrindstoneProcessor p;
    auto& manager = dynamic_cast<gsc::PresetManager&> (*p.getPresetManager());

    // Two states: one whose preset is the user's (the menu's row offers save and delete), one
    // whose preset is a factory preset (it does not).
    ASSERT_TRUE (manager.saveNewPreset ("Threaded", {}));
    const auto userFile = manager.getPresetFilePath (manager.getUserVendorName(), {}, "Threaded");
    juce::MemoryBlock userState, factoryState;
    p.getStateInformation (userState);
    manager.loadPresetAt (2);
    p.getStateInformation (factoryState);
    const auto factoryName = manager.getCurrentPreset()->name;

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* pluginEditor = dynamic_cast<cmn::PluginEditor*> (editor.get());
    ASSERT_TRUE (pluginEditor != nullptr && pluginEditor->getToolbar() != nullptr);
    auto* bar = dynamic_cast<gsc::PresetsComp*> (&pluginEditor->getToolbar()->getPresetsComp());
    ASSERT_NE (bar, nullptr);
    auto& row = *bar->getActionToolbar();
    row.setSize (300, gsc::PresetsComp::toolbarIdealHeight);

    // Restores on a host thread, ending on the given state, while the message thread runs.
    const auto restoreEndingOn = [&] (const juce::MemoryBlock& last, const juce::MemoryBlock& other)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] {
            for (int i = 0; i < 4; ++i)
            {
                const auto& state = i % 2 == 0 ? other : last;
                p.setStateInformation (state.getData(), (int) state.getSize());
            }
            done = true;
        });
        const bool finished = pumpMessagesUntil ([&done] { return done.load(); }, 60000);
        host.join();
        pumpMessagesUntil ([] { return false; }, 50);
        return finished;
    };

    ASSERT_TRUE (restoreEndingOn (userState, factoryState)) << "the restore did not end: deadlock";
    EXPECT_TRUE (row.saveButton->isVisible()) << "the menu's row follows the user preset";
    EXPECT_TRUE (row.deleteButton->isVisible());
    EXPECT_EQ (bar->getComboBox().getText(), "Threaded");

    ASSERT_TRUE (restoreEndingOn (factoryState, userState)) << "the restore did not end: deadlock";
    EXPECT_FALSE (row.saveButton->isVisible()) << "the menu's row follows the factory preset";
    EXPECT_FALSE (row.deleteButton->isVisible());
    EXPECT_EQ (bar->getComboBox().getText(), factoryName);

    editor.reset();
    userFile.deleteFile();
}
