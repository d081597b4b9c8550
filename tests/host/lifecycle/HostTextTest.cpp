// Text from outside that is not what the plug-in writes itself, through the built modules: a
// host's parameter and program texts that are not UTF-8 (VST2) or not well-formed UTF-16 (VST3),
// and a user whose home folder, configuration folder and documents folder are named in Latin-1.
// Each host runs in a child process (plugin_host_text_child, plugin_lifecycle_child): under the
// sanitizers a read or write past a block ends it with a signal, and so fails the case.

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "support/ForeignText.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int childTimeoutSeconds = 120;

struct Format
{
    const char* name;
    const char* module;
};

std::ostream& operator<< (std::ostream& out, const Format& f)
{
    return out << f.name;
}

const Format formats[] = { { "vst2", KG_VST2_PLUGIN_FILE }, { "vst3", KG_VST3_MODULE_FILE } };

/** A folder of its own under /tmp, removed with everything in it. */
struct ScratchFolder
{
    fs::path path;

    ScratchFolder()
    {
        char name[] = "/tmp/kg-host-text-XXXXXX";
        if (mkdtemp (name) != nullptr)
            path = name;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all (path, ec);
    }
};

//==============================================================================
class HostText : public ::testing::TestWithParam<Format>
{
};

// Every parameter given every text of the table, alone and after a number, from a heap block of
// exactly the text's size: read as its readable form, a continuous parameter keeps its value
// when no number starts the text; every name and value text read back is well-formed.
TEST_P (HostText, ParameterTextReadAsItsReadableFormAndNeverPastItsEnd)
{
    const auto& format = GetParam();
    ScratchFolder scratch;
    ASSERT_FALSE (scratch.path.empty());
    const auto child = startChild ({ KG_HOST_TEXT_CHILD, format.name, format.module }, scratch.path.string(), format.name);
    ASSERT_GT (child.pid, 0) << std::strerror (errno);
    const auto ending = waitFor (child, childTimeoutSeconds);
    EXPECT_EQ (ending, "");
    const auto output = readFile (child.out);
    std::printf ("%s", output.substr (output.rfind ('\n', output.size() - 2) + 1).c_str());
}

INSTANTIATE_TEST_SUITE_P (BothFormats, HostText, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A user whose home folder is named in Latin-1 or another encoding, and whose documents folder
// the user-dirs file names in the same bytes: a host's round with the plug-in reads and writes
// the settings in the configuration folder under it, the same bytes, and takes the preset folder
// in that documents folder (the listing of its presets is checked by the product's tests; a
// host sees no program list). One child per row of the table and per place of the
// configuration folder, a few at a time.

/** Settings a user had: the load copies a file that passes its checks to "_bak". */
const char* const settingsText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<GlobalSettings view_mode=\"0\" view_scale=\"1.25\" theme_name=\"Dark\" default_font=\"Inter\"\n"
                                 "                show_all_audio_device_rates=\"1\">\n"
                                 "  <RecentPaths/>\n  <Colours/>\n  <ActiveThemes first=\"Default\" second=\"Dark\"/>\n"
                                 "</GlobalSettings>\n";

std::string bytesOf (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/** One child's home: the row's name for the home folder, the configuration folder in the
    variable or in its default place, and the documents folder the user-dirs file names. */
struct ForeignHomeCase
{
    const foreignText::Row& row;
    bool configInVariable;
    fs::path home, config, documents;

    ForeignHomeCase (const foreignText::Row& r, bool variable, const fs::path& base)
        : row (r),
          configInVariable (variable),
          home (base / (std::string (variable ? "v-" : "d-") + r.bytes)),
          config (variable ? home / ("cfg " + r.bytes) : home / ".config"),
          documents (home / ("Dok " + r.bytes))
    {
        fs::create_directories (documents);
        // The file xdg-user-dirs writes, with the folder's name in the row's bytes.
        writeBytes (home / ".config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dok " + r.bytes + "\"\n");
        if (configInVariable)
            writeBytes (settingsFile(), settingsText);
    }

    fs::path presetsRoot() const { return documents / "Korvane" / "Plugin_Presets" / "Korvane-Grindstone"; }
    fs::path settingsFile() const { return config / "Korvane" / "Korvane-Grindstone_plugin.config"; }

    std::string label (const Format& f) const
    {
        return std::string (f.name) + " " + row.name + (configInVariable ? " (XDG_CONFIG_HOME)" : " (~/.config)");
    }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.string());
        if (configInVariable)
            env.push_back ("XDG_CONFIG_HOME=" + config.string());
        return env;
    }

    /** What is wrong with the files after the child: "" when nothing. */
    std::string checkFiles() const
    {
        std::string wrong;
        if (! fs::is_regular_file (settingsFile()))
            wrong += "no settings file in the configuration folder; ";
        else if (configInVariable && bytesOf (settingsFile().string() + "_bak") != settingsText)
            wrong += "the user's settings were not read there (no backup of them beside the file); ";
        // The pointer to the user's preset folder names the folder by its own bytes.
        const auto pointer = bytesOf (presetsRoot().string() + ".folder");
        if (pointer.substr (0, pointer.find_last_not_of ("\r\n") + 1) != presetsRoot().string())
            wrong += "the preset folder pointer holds \"" + pointer + "\"; ";
        // Nothing was written under another spelling of the folders' names.
        for (const auto& entry : fs::directory_iterator (home))
            if (entry.path() != documents && entry.path() != config && entry.path().filename() != ".config")
                wrong += "something was written at " + entry.path().string() + "; ";
        return wrong;
    }
};

class ForeignHome : public ::testing::TestWithParam<Format>
{
};

TEST_P (ForeignHome, SettingsAndPresetsLiveUnderIt)
{
    const auto& format = GetParam();
    ScratchFolder scratch;
    ASSERT_FALSE (scratch.path.empty());

    std::vector<ForeignHomeCase> cases;
    for (const auto& row : foreignText::rows())
        for (bool variable : { false, true })
            cases.emplace_back (row, variable, scratch.path);

    constexpr size_t atOnce = 4;
    for (size_t first = 0; first < cases.size(); first += atOnce)
    {
        std::vector<std::pair<const ForeignHomeCase*, Child>> running;
        for (size_t i = first; i < std::min (cases.size(), first + atOnce); ++i)
        {
            auto env = cases[i].environment();
            running.emplace_back (&cases[i], startChild ({ KG_LIFECYCLE_CHILD, format.name, format.module, "cycle" },
                                                         scratch.path.string(), cases[i].label (format), &env));
            ASSERT_GT (running.back().second.pid, 0) << std::strerror (errno);
        }
        for (auto& [c, child] : running)
        {
            EXPECT_EQ (waitFor (child, childTimeoutSeconds), "");
            EXPECT_EQ (c->checkFiles(), "") << child.label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, ForeignHome, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
