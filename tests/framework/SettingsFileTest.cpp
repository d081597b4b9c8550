/*
 * Tests the shared settings file. It sits under the private XDG_CONFIG_HOME that the test main
 * sets, and it is created with defaults on first use. It is shared while any holder keeps it,
 * tells listeners only of real changes, and is saved so that a later instance reads the value
 * back.
 */
#include <gtest/gtest.h>

#include "framework/SettingsFile.h"

namespace
{
struct RecordingListener : cmn::SettingsFile::Listener
{
    void settingChanged (const juce::String& key, const juce::var& value) override { changes.add (key + "=" + value.toString()); }
    juce::StringArray changes;
};
} // namespace

TEST (SettingsFile, LivesInThePrivateConfigFolderWithItsDefaults)
{
    const auto location = cmn::SettingsFile::getSettingsFileLocation();
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ASSERT_TRUE (configHome.isNotEmpty()) << "tests must not touch the user's own settings";
    EXPECT_TRUE (location.isAChildOf (juce::File (configHome)));
    EXPECT_EQ (location.getFileName(), "Korvane-Grindstone_plugin.config");
    EXPECT_EQ (location.getParentDirectory().getFileName(), "Korvane");

    auto settings = cmn::SettingsFile::getInstance();
    EXPECT_TRUE (location.existsAsFile());
    EXPECT_EQ (settings->getTree().getType().toString(), "GlobalSettings");
    EXPECT_EQ (settings->getIntValue ("view_mode"), 0);
    // view_scale exists with default 1.0, so the fallback 5.0 is ignored. For a missing key, the
    // fallback 2.5 comes back.
    EXPECT_FLOAT_EQ (settings->getFloatValue ("view_scale", 5.0f), 1.0f);
    EXPECT_EQ (settings->getString ("theme_name"), "Default");
    EXPECT_EQ (settings->getIntValue ("no_such_key"), 0);
    EXPECT_FLOAT_EQ (settings->getFloatValue ("no_such_key", 2.5f), 2.5f);
    for (auto* child : { "RecentPaths", "Colours", "ActiveThemes" })
        EXPECT_TRUE (settings->getTree().getChildWithName (child).isValid()) << child;
}

TEST (SettingsFile, SharedWhileHeldAndSavedAfterAChange)
{
    auto first = cmn::SettingsFile::getInstance();
    EXPECT_EQ (first, cmn::SettingsFile::getInstance());

    RecordingListener listener;
    first->addListener (&listener);
    // Setting an equal value again changes nothing in the tree, so the listener records one entry.
    first->getTree().setProperty ("view_scale", 1.5, nullptr);
    first->getTree().setProperty ("view_scale", 1.5, nullptr);
    first->removeListener (&listener);
    EXPECT_EQ (listener.changes, juce::StringArray ({ "view_scale=1.5" })) << "listeners hear only real changes";

    // The save runs on the message thread; a new instance then reads it back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Once the last shared_ptr is dropped the instance is gone, so the next getInstance builds a
    // new one that must load the saved file.
    std::weak_ptr<cmn::SettingsFile> weak = first;
    first.reset();
    EXPECT_TRUE (weak.expired()) << "the holder keeps no strong reference";

    auto second = cmn::SettingsFile::getInstance();
    EXPECT_DOUBLE_EQ (second->getDoubleValue ("view_scale", 0.0), 1.5);
    // Restores the default and saves, so later tests in this run start from 1.0.
    second->getTree().setProperty ("view_scale", 1.0, nullptr);
    second->save();
}
