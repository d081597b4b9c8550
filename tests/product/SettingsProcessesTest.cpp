#include <gtest/gtest.h>

#include "framework/core/PresetsRootFolder.h"
#include "framework/resources/SettingsFile.h"
#include "plugin_base/io/BoundedXml.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/SelfChild.h"
#include "support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Several processes share one settings file: a standalone and a DAW side by side, a host's
// plug-in scan starting instances. Each process here is this test binary again, running only
// the child test with a role: "load" starts plug-in instances in a loop, as a scan does;
// "choose" makes choices one after another, each in an instance of its own, of the three kinds
// the product makes (a root key, a recent folder, a theme's colour). No choice may be lost, and
// the file must parse and never be taken for damaged.
namespace
{
using selfChild::underAsan;

constexpr double childSeconds = underAsan ? 240.0 : 90.0;

juce::File settingsIn (const juce::File& configHome)
{
    return configHome.getChildFile ("Korvane/Korvane-Grindstone_plugin.config");
}

/** The choice `index` of chooser `name`: which part of the file it changes, and how. */
struct Choice
{
    juce::String name;
    int index;

    int kind() const { return index % 3; }
    juce::String key() const { return "c_" + name + "_" + juce::String (index); }
    juce::String value() const { return "/chosen/" + name + "/" + juce::String (index); }
    /** Every chooser edits the same built-in theme, each an attribute of its own. */
    juce::String colourId() const { return "x" + name; }
    juce::String colour() const { return juce::String::toHexString (0xff000000u | (juce::uint32) (name.getTrailingIntValue() * 4096 + index)); }

    void make (cmn::SettingsFile& settings) const
    {
        if (kind() == 0)
            settings.setValue (key(), value());
        else if (kind() == 1)
            settings.setRecentPath (key(), value());
        else
            settings.getThemeTree ("Dark").setProperty (juce::Identifier (colourId()), colour(), nullptr);
    }

    /** Whether the file holds the choice. A chooser's colour changes one attribute again and
        again: only its last choice there is checked by the caller. */
    bool isIn (const juce::XmlElement& root) const
    {
        if (kind() == 0)
            return root.getStringAttribute (key()) == value();
        if (kind() == 1)
        {
            const auto* recent = root.getChildByName ("RecentPaths");
            return recent != nullptr && recent->getStringAttribute (key()) == value();
        }
        const auto* colours = root.getChildByName ("Colours");
        const auto* dark = colours != nullptr ? colours->getChildByAttribute ("theme_name", "Dark") : nullptr;
        return dark != nullptr && dark->getStringAttribute (colourId()) == colour();
    }
};

/** This test binary again, running only the child test with `role`; returns its pid. */
pid_t startChild (const juce::File& configHome, const juce::String& role, const juce::String& name, int count)
{
    const auto env = selfChild::environment ({ "KG_SETTINGS_" }, { "KG_SETTINGS_ROLE=" + role.toStdString(),
                                                                  "KG_SETTINGS_NAME=" + name.toStdString(),
                                                                  "KG_SETTINGS_COUNT=" + std::to_string (count),
                                                                  "KG_SETTINGS_HOME=" + configHome.getFullPathName().toStdString() });
    return selfChild::start ({ "--gtest_filter=SettingsProcessesChild.DISABLED_Run", "--gtest_brief=1", "--gtest_also_run_disabled_tests" },
                             env);
}

/** Waits for the child; its exit status, or -1 after a signal or the time bound. */
int waitForChild (pid_t pid)
{
    const auto outcome = selfChild::wait (pid, childSeconds);
    if (outcome.timedOut || outcome.status == -1)
        return -1;
    return WIFEXITED (outcome.status) ? WEXITSTATUS (outcome.status) : -1;
}

/** Runs `choosers` processes of `choices` choices each beside `loaders` processes that start
    instances until the choosers are done; returns the choices missing from the file. */
int runProcesses (const juce::File& configHome, int choosers, int choices, int loaders)
{
    const auto stop = configHome.getChildFile ("stop");
    std::vector<pid_t> loading, choosing;
    for (int i = 0; i < loaders; ++i)
        loading.push_back (startChild (configHome, "load", "L" + juce::String (i), 0));
    for (int i = 0; i < choosers; ++i)
        choosing.push_back (startChild (configHome, "choose", "P" + juce::String (i), choices));

    for (auto pid : choosing)
        EXPECT_EQ (waitForChild (pid), 0) << "a chooser failed its checks or died";
    stop.create();
    for (auto pid : loading)
        EXPECT_EQ (waitForChild (pid), 0) << "a loader failed its checks or died";

    const auto xml = kvb::BoundedXml::parseFile (settingsIn (configHome));
    EXPECT_TRUE (cmn::SettingsFile::isValidSettingsXml (xml.get(), { "RecentPaths", "Colours", "ActiveThemes" }));
    if (xml == nullptr)
        return choosers * choices;

    int lost = 0;
    for (int p = 0; p < choosers; ++p)
    {
        std::map<juce::String, int> lastOfSlot;
        for (int i = 0; i < choices; ++i)
        {
            const Choice c { "P" + juce::String (p), i };
            if (c.kind() == 2)
                lastOfSlot[c.colourId()] = i;
            else if (! c.isIn (*xml))
                ++lost;
        }
        for (const auto& [slot, i] : lastOfSlot)
            if (! Choice { "P" + juce::String (p), i }.isIn (*xml))
                ++lost;
    }

    juce::StringArray strays;
    for (const auto& entry : juce::RangedDirectoryIterator (settingsIn (configHome).getParentDirectory(), false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getFileName().startsWith (".settings_damaged"))
            strays.add (entry.getFile().getFileName());
    for (const auto& entry : juce::RangedDirectoryIterator (settingsIn (configHome).getParentDirectory(), false, ".*"))
        strays.add (entry.getFile().getFileName());
    EXPECT_TRUE (strays.isEmpty()) << "damaged copies or temporary files: " << strays.joinIntoString (" ");
    return lost;
}

TEST (SettingsProcesses, NoChoiceIsLostWhileOtherProcessesLoadAndChoose)
{
    const struct
    {
        const char* what;
        int choosers, choices, loaders;
    } cases[] = {
        { "one process choosing while another starts instances", 1, 32, 1 },
        { "eight processes at a time", 6, 8, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder home;
        const auto lost = runProcesses (home.folder, c.choosers, c.choices, c.loaders);
        std::printf ("%s: %d of %d choices lost\n", c.what, lost, c.choosers * c.choices);
        EXPECT_EQ (lost, 0);
    }
}

// A damaged file that several processes meet at once is kept aside once, by whichever comes
// first; the others find the repair, and none takes it for damaged in turn.
TEST (SettingsProcesses, ADamagedFileMetByManyAtOnceIsRepairedOnce)
{
    TempFolder home;
    const auto settings = settingsIn (home.folder);
    settings.getParentDirectory().createDirectory();
    const juce::String goodBackup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings view_mode=\"1\">\n"
                                    "<RecentPaths/>\n<Colours/>\n<ActiveThemes first=\"Default\" second=\"Dark\"/>\n</GlobalSettings>\n";
    ASSERT_TRUE (settings.getSiblingFile (settings.getFileName() + "_bak").replaceWithText (goodBackup, false, false, nullptr));
    ASSERT_TRUE (settings.replaceWithText ("<GlobalSettings><Colours", false, false, nullptr));

    // All of them ready first, then off at once.
    std::vector<pid_t> loading;
    for (int i = 0; i < 8; ++i)
        loading.push_back (startChild (home.folder, "load", "L" + juce::String (i), 2));
    const auto readyBy = std::chrono::steady_clock::now() + std::chrono::duration<double> (childSeconds);
    for (int i = 0; i < 8; ++i)
        while (! home.folder.getChildFile ("ready_L" + juce::String (i)).exists() && std::chrono::steady_clock::now() < readyBy)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    home.folder.getChildFile ("go").create();
    for (auto pid : loading)
        EXPECT_EQ (waitForChild (pid), 0) << "a loader failed its checks or died";

    juce::StringArray copies;
    for (const auto& entry : juce::RangedDirectoryIterator (settings.getParentDirectory(), false, ".settings_damaged*"))
        copies.add (entry.getFile().loadFileAsString());
    EXPECT_EQ (copies, juce::StringArray ("<GlobalSettings><Colours"));
    const auto xml = kvb::BoundedXml::parseFile (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("view_mode"), 1) << "the backup's settings";
}

// A host starting an instance (a scan, a project opening) writes nothing to a good file: the
// instance takes the view from the settings without writing it back.
TEST (SettingsProcesses, AnInstanceStartWritesNothing)
{
    const auto location = cmn::SettingsFile::getSettingsFileLocation();
    location.getParentDirectory().createDirectory();
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings view_mode=\"1\" view_scale=\"1.25\">\n"
                              "<RecentPaths/>\n<Colours/>\n<ActiveThemes first=\"Default\" second=\"Dark\"/>\n</GlobalSettings>\n";
    ASSERT_TRUE (location.replaceWithText (good, false, false, nullptr));
    struct stat before {}, after {};
    ASSERT_EQ (::stat (location.getFullPathName().toRawUTF8(), &before), 0);
    {
        GrindstoneProcessor instance;
        EXPECT_EQ (instance.getViewMode(), 1);
        EXPECT_FLOAT_EQ (instance.getViewScale(), 1.25f);
        pumpMessagesUntil ([] { return false; }, 300);
    }
    pumpMessagesUntil ([] { return false; }, 100);
    ASSERT_EQ (::stat (location.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was written";
    EXPECT_EQ (location.loadFileAsString(), good);
    location.getParentDirectory().deleteRecursively();
}

/** Fails the child when the file on disk is not a whole, valid settings file. */
void expectFileWhole (const juce::File& configHome)
{
    const auto xml = kvb::BoundedXml::parseFile (settingsIn (configHome));
    EXPECT_TRUE (cmn::SettingsFile::isValidSettingsXml (xml.get(), { "RecentPaths", "Colours", "ActiveThemes" }))
        << "a process found the settings file unparsable or incomplete";
}

// A role of SettingsProcesses, in its own process: run only through startChild.
TEST (SettingsProcessesChild, DISABLED_Run)
{
    const auto role = juce::SystemStats::getEnvironmentVariable ("KG_SETTINGS_ROLE", {});
    const auto name = juce::SystemStats::getEnvironmentVariable ("KG_SETTINGS_NAME", {});
    const auto count = juce::SystemStats::getEnvironmentVariable ("KG_SETTINGS_COUNT", "0").getIntValue();
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("KG_SETTINGS_HOME", {}));
    ASSERT_TRUE (role == "load" || role == "choose") << "run by SettingsProcesses only";
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    cmn::overridePresetsRootFolder (configHome.getChildFile ("presets"));
    juce::Random random ((juce::int64) ::getpid());

    if (role == "load")
    {
        // An instance started and let go, its messages run, as a host's scan does it.
        // A count of rounds, started together with the others, or rounds until told to stop.
        if (count > 0)
        {
            configHome.getChildFile ("ready_" + name).create();
            for (int wait = 0; wait < 20000 && ! configHome.getChildFile ("go").exists(); ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        const auto stop = configHome.getChildFile ("stop");
        for (int round = 0; round < (count > 0 ? count : 400) && ! stop.exists(); ++round)
        {
            if (count > 0)
            {
                // The settings alone: the processes meet the file within a millisecond.
                auto settings = cmn::SettingsFile::getInstance();
                pumpMessagesUntil ([] { return false; }, 20);
            }
            else
            {
                GrindstoneProcessor instance;
                pumpMessagesUntil ([] { return false; }, 20 + random.nextInt (100));
            }
            expectFileWhole (configHome);
        }
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        {
            auto settings = cmn::SettingsFile::getInstance();
            Choice { name, i }.make (*settings);
            // The change is saved on the message loop, as in a host.
            pumpMessagesUntil ([] { return false; }, 10 + random.nextInt (40));
        }
        expectFileWhole (configHome);
    }
}
} // namespace
