// Saving a preset while the shared folder scan is held up by storage that never answers (a
// link to a mount that went away) or answers slowly: the save must write its file and list the
// preset at once on the message thread, and the scan's result, when it comes, must keep it,
// once. Each case runs in a child (this program again) with a preloaded library that makes
// stat() of the chosen paths hang or crawl; the child ends with exit status 0 on time.

#include "pedalboard/graph/ChainFixture.h"
#include "pedalboard/presets/PresetManager.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "support/MessagePump.h"
#include "support/SelfChild.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* childFlag = "KG_SAVE_STALL_CHILD";

int userPresetsNamed (const gsc::PresetManager& manager, const juce::String& name)
{
    int count = 0;
    for (const auto& [key, p] : manager.getPresets())
        count += key >= kvb::PresetManager::userBaseKey && p.name == name ? 1 : 0;
    return count;
}

// The child's side: the storage is already slow or hung when the instance starts.
TEST (PresetSaveStall, ChildSavesWhileTheScanIsHeld)
{
    const char* storage = std::getenv (childFlag);
    if (storage == nullptr)
        GTEST_SKIP() << "run by SaveIsListedAtOnceAndKeptByTheScan in a child of its own";
    const juce::File root (std::getenv ("KG_SAVE_STALL_ROOT"));

    ChainOwner owner;
    gsc::EffectsChain chain { owner.tree, [] (int) {} };
    chain.prepareToPlay (48000.0, 64);
    auto manager = std::make_unique<gsc::PresetManager> (chain, owner.tree, root);
    chain.setPresetLink ({ [&] { return manager->isDirty(); }, [&] (bool d) { manager->setDirty (d); } });

    // The scan of the folder has been under way on the index's thread for a while by now.
    juce::Thread::sleep (400);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (manager->saveNewPreset ("Saved while scanning", "Leads"));
    const auto saveMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%s storage: the save took %.1f ms on the message thread\n", storage, saveMs);
    EXPECT_LT (saveMs, 500.0);
    EXPECT_EQ (userPresetsNamed (*manager, "Saved while scanning"), 1);
    ASSERT_NE (manager->getCurrentPreset(), nullptr);
    EXPECT_EQ (manager->getCurrentPreset()->name, "Saved while scanning");
    EXPECT_TRUE (root.getChildFile ("User/Leads/Saved while scanning.grindstone_preset").existsAsFile());

    if (std::strcmp (storage, "blocked") == 0)
    {
        // A vendor rename moves the files and lists them at once too; its own read of the
        // folder is left to the index's thread, which the hung scan holds.
        const auto renameStart = std::chrono::steady_clock::now();
        ASSERT_TRUE (manager->renameUserVendor ("Me", nullptr));
        const auto renameMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - renameStart).count();
        std::printf ("%s storage: a vendor rename took %.1f ms on the message thread\n", storage, renameMs);
        EXPECT_LT (renameMs, 500.0);
        EXPECT_EQ (userPresetsNamed (*manager, "Saved while scanning"), 1);
        EXPECT_TRUE (root.getChildFile ("Me/Leads/Saved while scanning.grindstone_preset").existsAsFile());
    }
    else
    {
        // The scan that began before the save ends now and lists the other presets; the save
        // stays listed, once.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return userPresetsNamed (*manager, "Old") == 1; }, 20000));
        EXPECT_EQ (userPresetsNamed (*manager, "Saved while scanning"), 1);
    }

    chain.setPresetLink ({});
    manager.reset();
    // As at the last instance's delete: the index goes without waiting for the hung scan.
    const auto closeStart = std::chrono::steady_clock::now();
    juce::DeletedAtShutdown::deleteAll();
    const auto closeMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - closeStart).count();
    std::printf ("%s storage: the index closed in %.1f ms\n", storage, closeMs);
    EXPECT_LT (closeMs, 1000.0);
}

std::string readAll (const std::string& path)
{
    return juce::File (path).loadFileAsString().toStdString();
}

class PresetSaveStallCases : public ::testing::TestWithParam<const char*>
{
};

TEST_P (PresetSaveStallCases, SaveIsListedAtOnceAndKeptByTheScan)
{
    if (std::getenv (childFlag) != nullptr)
        GTEST_SKIP();
    const std::string storage = GetParam();
    TempFolder tmp;
    const auto root = tmp.folder.getChildFile ("Korvane/Plugin_Presets/Korvane-Grindstone");
    ASSERT_TRUE (root.getChildFile ("User").createDirectory());

    // One preset that only the scan can list.
    {
        ChainOwner owner;
        gsc::EffectsChain chain { owner.tree, [] (int) {} };
        auto state = chain.createStateXml (true);
        kvb::writeStateVersion (*state);
        kvb::Preset old ("Old", "User", state.get(), {});
        ASSERT_TRUE (old.saveToFile (root.getChildFile ("User/Old.grindstone_preset")));
    }

    auto env = selfChild::environment ({ "LD_PRELOAD=" }, { std::string (childFlag) + "=" + storage,
                                                            "KG_SAVE_STALL_ROOT=" + root.getFullPathName().toStdString(),
                                                            std::string ("LD_PRELOAD=") + KG_SLOW_STORAGE_SHIM });
    if (storage == "blocked")
    {
        const auto dead = root.getChildFile ("Network share").getFullPathName().toStdString();
        ASSERT_EQ (symlink ("/nonexistent-mount/share", dead.c_str()), 0);
        env.push_back ("KG_STAT_BLOCK=" + dead);
    }
    else
    {
        // Beside the old preset: the user folder is listed at once (before the save makes its
        // category folder), then the walk crawls through this one, so the scan's own listing
        // never sees the saved file, and only the save's note keeps it listed.
        const auto big = root.getChildFile ("User/Archive");
        ASSERT_TRUE (big.createDirectory());
        env.push_back ("KG_FAKE_DIR=" + big.getFullPathName().toStdString());
        env.push_back ("KG_FAKE_DIR_ENTRIES=4000");
        env.push_back ("KG_STAT_SLOW=" + big.getFullPathName().toStdString());
        env.push_back ("KG_STAT_SLOW_US=300");
    }

    selfChild::Options options;
    options.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto out = tmp.folder.getChildFile ("child.txt").getFullPathName().toStdString();
    options.outputFile = out;
    const auto pid = selfChild::start ({ "--gtest_filter=PresetSaveStall.ChildSavesWhileTheScanIsHeld" }, env, options);
    ASSERT_GT (pid, 0);

    const auto outcome = selfChild::wait (pid, 60.0);
    if (outcome.timedOut)
        FAIL() << storage << ": the child hung\n" << readAll (out);
    const int status = outcome.status;
    const auto output = readAll (out);
    ASSERT_TRUE (WIFEXITED (status)) << "signal " << WTERMSIG (status) << "\n" << output;
    EXPECT_EQ (WEXITSTATUS (status), 0) << output;
    EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.contains (" storage: "))
            std::printf ("%s\n", line.toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (BlockedAndSlow, PresetSaveStallCases, ::testing::Values ("blocked", "slow"));
} // namespace
