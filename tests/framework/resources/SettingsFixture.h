#pragma once

#include "framework/resources/SettingsFile.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

/** Each test starts with no settings instance alive and no settings folder, inside the private
    configuration folder the test main set up. */
struct SettingsFixture : ::testing::Test
{
    const juce::File location = cmn::SettingsFile::getSettingsFileLocation();
    const juce::File folder = location.getParentDirectory();
    const juce::File backup = location.getSiblingFile (location.getFileName() + "_bak");
    /** The lock file every process takes around its reads and writes; it stays. */
    const juce::String lockName = location.getFileName() + ".lock";

    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}).isNotEmpty())
            << "tests must not touch the user's own settings";
        folder.deleteRecursively();
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A new instance, loaded from what is on disk now. */
    static std::shared_ptr<cmn::SettingsFile> start()
    {
        auto settings = cmn::SettingsFile::getInstance();
        EXPECT_EQ (settings.use_count(), 1) << "an instance of an earlier step is still alive";
        return settings;
    }

    /** Lets the instance go and runs what it posted. */
    static void release (std::shared_ptr<cmn::SettingsFile>& settings)
    {
        settings.reset();
        flushMessages();
    }

    static void flushMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    void writeSettings (const juce::String& text) const { writeFile (location, text); }

    /** Writes the text as it stands (JUCE would make its line ends CR LF). */
    static void writeFile (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> savedXml() const { return juce::parseXML (location); }

    /** The names of everything in the settings folder, hidden files included, sorted. */
    juce::StringArray filesBeside() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    /** A small valid settings text with the given root attributes and theme elements. */
    static juce::String settingsText (const juce::String& rootAttributes,
                                      const juce::String& themes = {},
                                      const juce::String& activeThemes = "first=\"Default\" second=\"Dark\"")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings " + rootAttributes
               + ">\n<RecentPaths/>\n<Colours>" + themes + "</Colours>\n<ActiveThemes " + activeThemes
               + "/>\n</GlobalSettings>\n";
    }
};
