#include <gtest/gtest.h>

#include "framework/editor/PluginEditor.h"
#include "framework/editor/PluginToolbar.h"
#include "pedalboard/presets/PresetActionToolbar.h"
#include "pedalboard/presets/PresetsComp.h"
#include "product/GrindstoneProcessor.h"
#include "support/MenuText.h"
#include "support/MessagePump.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
/** A host's JUCE thread that is being stopped when it announces the load: it gives up waiting
    for the message manager lock at once. */
struct StoppingHostThread : juce::Thread
{
    explicit StoppingHostThread (std::function<void()> w) : juce::Thread ("stopping host"), work (std::move (w)) {}

    void run() override
    {
        signalThreadShouldExit();
        work();
    }

    std::function<void()> work;
};

void runOnStoppingThread (std::function<void()> work)
{
    StoppingHostThread thread (std::move (work));
    thread.startThread();
    EXPECT_TRUE (thread.waitForThreadToExit (60000));
}
} // namespace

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

// Without the lock the rebuild is posted to the message thread, and skipped when the editor has
// closed by the time it runs.
TEST (PresetBarThreads, AThreadThatCannotWaitPostsTheRebuild)
{
    GrindstoneProcessor p;
    auto& manager = dynamic_cast<gsc::PresetManager&> (*p.getPresetManager());
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* bar = dynamic_cast<gsc::PresetsComp*> (&dynamic_cast<cmn::PluginEditor&> (*editor).getToolbar()->getPresetsComp());
    ASSERT_NE (bar, nullptr);

    // The user folder's listing from the shared index first, so that its arrival cannot
    // replace the list while the test waits; then a preset the menu has not heard of yet: only
    // a rebuild shows it.
    manager.rescanPresets (manager.getUserPresetFolder());
    pumpMessagesUntil ([] { return false; }, 100);
    const auto state = manager.getCurrentStateXml();
    manager.addPreset (kvb::Preset ("Posted", "Third", state.get(), {}));
    ASSERT_EQ (findMenuItem (*bar->getComboBox().getRootMenu(), "Posted"), nullptr);

    runOnStoppingThread ([bar] { bar->presetLoaded(); });
    EXPECT_EQ (findMenuItem (*bar->getComboBox().getRootMenu(), "Posted"), nullptr) << "nothing built off the message thread";
    EXPECT_TRUE (pumpMessagesUntil ([bar] { return findMenuItem (*bar->getComboBox().getRootMenu(), "Posted") != nullptr; }, 10000));

    runOnStoppingThread ([bar] { bar->presetLoaded(); });
    editor.reset();
    pumpMessagesUntil ([] { return false; }, 100);
}
