/*
 * Checks the file-chooser result handlers. They store a folder under a key in the RecentPaths
 * child of the shared settings tree, then pass each chosen file that exists to a callback.
 * rememberBrowsedFolder stores a chosen file's folder, or a chosen folder itself.
 * rememberBrowsedParent stores the parent only when that parent exists. The fixture makes a unique
 * temp folder holding one real file and records every callback path. After each test it deletes
 * the folder and clears RecentPaths, since the settings instance outlives the test.
 */
#include "framework/resources/FileChooserResults.h"
#include "framework/resources/SettingsFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
struct FileChooserResultsTest : ::testing::Test
{
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    juce::File folder = TempFolder::uniqueFolder ("kg_browse_");
    juce::File file = folder.getChildFile ("chosen.txt");
    juce::StringArray called;
    // Collects full paths in call order, so tests can check both which files were passed on and
    // how many.
    std::function<void (const juce::File&)> record = [this] (const juce::File& f) { called.add (f.getFullPathName()); };

    void SetUp() override
    {
        folder.createDirectory();
        file.create();
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        // Clears the stored paths so one test's keys cannot satisfy another test's checks.
        settings->getTree().getChildWithName ("RecentPaths").removeAllProperties (nullptr);
    }
    // Reads a key's stored path; a key never written reads as an empty string.
    juce::String recent (const char* key) { return settings->getTree().getChildWithName ("RecentPaths")[key].toString(); }
};
} // namespace

TEST_F (FileChooserResultsTest, FolderHandlerRemembersTheFolderAndCallsBackForWhatExists)
{
    cmn::rememberBrowsedFolder ({ file }, "presets", record);
    EXPECT_EQ (recent ("presets"), folder.getFullPathName());
    cmn::rememberBrowsedFolder ({ folder }, "dirs", record);
    EXPECT_EQ (recent ("dirs"), folder.getFullPathName()) << "a chosen folder is its own folder";
    EXPECT_EQ (called, (juce::StringArray { file.getFullPathName(), folder.getFullPathName() }));

    cmn::rememberBrowsedFolder ({}, "cancelled", record);
    // A file that no longer exists still stores its folder but is not passed to the callback. An
    // empty result stores nothing and calls nothing.
    cmn::rememberBrowsedFolder ({ folder.getChildFile ("gone.txt") }, "gone", record);
    EXPECT_EQ (called.size(), 2) << "a cancelled or vanished choice calls nothing";
    EXPECT_EQ (recent ("gone"), folder.getFullPathName());
}

TEST_F (FileChooserResultsTest, ParentHandlerNeedsAnExistingParent)
{
    // new.txt does not exist yet, but its parent does, so the parent is stored and the file is
    // passed on.
    cmn::rememberBrowsedParent ({ folder.getChildFile ("new.txt") }, "save", record);
    EXPECT_EQ (recent ("save"), folder.getFullPathName());
    EXPECT_EQ (called.size(), 1);

    // The parent missing/ does not exist, so nothing is stored under the key and the callback is
    // skipped.
    cmn::rememberBrowsedParent ({ folder.getChildFile ("missing/new.txt") }, "nowhere", record);
    EXPECT_TRUE (recent ("nowhere").isEmpty());
    EXPECT_EQ (called.size(), 1);

    std::unique_ptr<juce::FileChooser> chooser = std::make_unique<juce::FileChooser> ("Pick");
    // The handler takes the chooser by reference and clears the pointer even when the chooser
    // holds no result.
    cmn::browseResultRemembersParent (chooser, "none", record);
    EXPECT_EQ (chooser, nullptr) << "the chooser is released";
}
