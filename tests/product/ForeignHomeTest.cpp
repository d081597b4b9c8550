/*
 * For each row of folder-name bytes in a foreign encoding, builds a home folder with that name
 * inside a scratch folder. The home holds a configuration folder, a user-dirs file naming the
 * documents folder in the same bytes, and one user preset under the presets root. While
 * ScopedForeignHome points HOME and XDG_CONFIG_HOME there, the test checks where the presets root
 * resolves and that a new processor lists the user's preset. It also checks that the plug-in
 * settings and the standalone properties are written under the configuration folder and read back
 * from it, and that nothing else appears in the scratch folder. The home is then deleted so the
 * next row starts from an empty scratch folder.
 */
#include <gtest/gtest.h>

#include "framework/core/PresetsRootFolder.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginApp.h"
#include "framework/standalone/StndlPropertiesFile.h"
#include "plugin_base/presets/PresetManager.h"
#include "product/GrindstoneProcessor.h"
#include "support/ForeignText.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A user whose home folder is named in Latin-1 or another encoding, with the configuration
// folder and the documents folder (named in the user-dirs file, in the same bytes) under it:
// the plug-in's settings and the standalone application's properties are written and read
// there, and the user's presets in the documents folder are listed.
namespace
{
constexpr const char* presetName = "Found at home";

// Creates the parent folder through juce::File, then writes the bytes through std::ofstream on the
// raw byte path, with no conversion of the name.
void writeBytes (const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE (juce::File (juce::String::fromUTF8 (path.c_str())).getParentDirectory().createDirectory()) << path;
    std::ofstream (path, std::ios::binary) << bytes;
}

// Checks the raw byte path with stat, so existence is tested under exactly these bytes and not
// under a re-encoded name.
bool existsOnDisk (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0;
}

// Returns true once any position in the manager holds a preset with this name.
bool lists (kvb::PresetManager& manager, const juce::String& name)
{
    for (int i = 0; i < manager.getNumPresets(); ++i)
        if (auto* p = manager.getPresetAt (i); p != nullptr && p->name == name)
            return true;
    return false;
}

/** HOME and XDG_CONFIG_HOME pointed at the folders while it lives, the presets root at the
    documents folder's; all back after. */
struct ScopedForeignHome
{
    // Overwrites both variables and overrides the presets root with an empty juce::File, so the
    // root the test checks next is derived from the new environment.
    ScopedForeignHome (const std::string& home, const std::string& configHome)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", configHome.c_str(), 1);
        cmn::overridePresetsRootFolder ({});
    }
    ~ScopedForeignHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        cmn::overridePresetsRootFolder (previousRoot);
    }

    // Members are initialised before the constructor body runs, so these capture the earlier
    // values before setenv changes them.
    const juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const juce::String previousConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const juce::File previousRoot = cmn::getPresetsRootFolder();
};
} // namespace

TEST (ForeignHome, SettingsPropertiesAndPresetsLiveUnderIt)
{
    TempFolder scratch;
    for (const auto& row : foreignText::rows())
    {
        SCOPED_TRACE (row.name);
        // The home folder's name is the row's raw bytes, appended after a slash to the scratch
        // path.
        const auto home = scratch.folder.getFullPathName().toStdString() + "/" + row.bytes;
        const auto configHome = home + "/cfg " + row.bytes;
        const auto documents = home + "/Dok " + row.bytes;
        const auto presetsRoot = documents + "/Korvane/Plugin_Presets/Korvane-Grindstone";
        // The user-dirs file sits under the home's .config and not under configHome; it names the
        // documents folder relative to $HOME.
        writeBytes (home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dok " + row.bytes + "\"\n");
        writeBytes (presetsRoot + "/User/home.grindstone_preset",
                    std::string ("<Preset uid=\"\" name=\"") + presetName
                        + "\" plugin=\"Korvane-Grindstone\" vendor=\"User\" category=\"\" version=\"1.0.0\">"
                          "<effect_chain state_version=\"1.0.5\">"
                          "<effect uid=\"33B2FF10-84EF-4858-93A2-84F33E90DE3C\" inst=\"-1\" name=\"\">"
                          "<port_0 connection_0=\"-1\" connection_end_0=\"0\"/></effect>"
                          "<effect uid=\"647C342B-348E-4BD1-830C-424DE2A9F6E3\" inst=\"-1\" name=\"\"/>"
                          "<ctrl_params/></effect_chain></Preset>");
        // Created only after the files are on disk, and it restores the environment when this row
        // ends.
        const ScopedForeignHome scoped (home, configHome);
        EXPECT_EQ (cmn::getPresetsRootFolder().getFullPathName().toStdString(), presetsRoot);

        {
            GrindstoneProcessor processor;
            auto* manager = processor.getPresetManager();
            ASSERT_NE (manager, nullptr);
            // The user's preset may be listed asynchronously, so the loop is pumped for up to 30 s
            // until it appears.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return lists (*manager, presetName); }, 30000)) << "the user's preset is listed";
            auto settings = cmn::SettingsFile::getInstance();
            // Written inside this block so that the processor and this settings reference are
            // released at its end, before the file is checked.
            settings->setValue ("theme_name", "Dark");
        }
        // The predicate never holds, so this pumps for the full 50 ms and lets queued messages run
        // before the disk is checked.
        pumpMessagesUntil ([] { return false; }, 50);
        const auto settingsFile = configHome + "/Korvane/Korvane-Grindstone_plugin.config";
        EXPECT_TRUE (existsOnDisk (settingsFile));
        EXPECT_EQ (cmn::SettingsFile::getInstance()->getString ("theme_name"), "Dark") << "read back from the same folder";

        {
            auto opened = cmn::StndlPropertiesFile::open (cmn::StndlPluginApp::getPropertiesOptions());
            ASSERT_NE (opened.file, nullptr);
            opened.file->setValue ("latency", 2.5);
            // saveIfNeeded must report success for the write to count.
            EXPECT_TRUE (opened.file->saveIfNeeded());
        }
        const auto properties = configHome + "/Korvane/Korvane-Grindstone.settings";
        EXPECT_TRUE (existsOnDisk (properties));
        // A fresh open reads the file back from disk under the same options.
        auto reopened = cmn::StndlPropertiesFile::open (cmn::StndlPluginApp::getPropertiesOptions());
        ASSERT_NE (reopened.file, nullptr);
        EXPECT_DOUBLE_EQ (reopened.file->getDoubleValue ("latency"), 2.5);

        // Nothing went under another spelling of the folders' names.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        // Removing the home leaves the scratch folder empty again, which the next row's count of
        // one relies on.
        EXPECT_TRUE (juce::File (juce::String::fromUTF8 (home.c_str())).deleteRecursively());
    }
}
