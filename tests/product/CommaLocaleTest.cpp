#include <gtest/gtest.h>

#include "framework/core/PresetsRootFolder.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginApp.h"
#include "framework/standalone/StndlPropertiesFile.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/presets/PresetManager.h"
#include "pedalboard/processor/PluginState.h"
#include "plugin_base/io/BoundedJson.h"
#include "plugin_base/presets/Version.h"
#include "plugin_base/state/JsonFileState.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/SelfChild.h"
#include "support/TempFolder.h"

#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <locale>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A host that takes its locale from the environment (setlocale (LC_ALL, ""), as Qt and GTK
// applications do) under a locale that writes numbers with a decimal comma: every number the
// plug-in reads or writes as text must read and print as it does under "C", or a settings file
// is judged damaged, a preset or a host state loses its values. Each row runs in a child process
// (this program again) that takes such a locale, so that the change reaches no other test.
namespace
{
constexpr double childSeconds = 120.0;
/** The child's exit status when the locale did not take (its name, or not a decimal comma). */
constexpr int localeDidNotTake = 77;

struct CommaLocale
{
    /** For LC_ALL; empty when none could be had. */
    std::string name;
    /** For LOCPATH: the folder a locale was compiled into; empty for one of the system's. */
    std::string path;
    std::string whyMissing;
};

bool systemLocaleWritesComma (const char* name)
{
    const auto loc = ::newlocale (LC_ALL_MASK, name, (locale_t) nullptr);
    if (loc == (locale_t) nullptr)
        return false;
    const bool comma = std::strcmp (::nl_langinfo_l (RADIXCHAR, loc), ",") == 0;
    ::freelocale (loc);
    return comma;
}

/** A comma locale for the children, found once per process: one the system has, else
    de_DE.UTF-8 compiled by localedef (glibc's, with the sources of Debian's "locales") into a
    temporary folder. */
const CommaLocale& commaLocale()
{
    static TempFolder compiled;
    static const CommaLocale found = []
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "es_ES.UTF-8" })
            if (systemLocaleWritesComma (name))
                return CommaLocale { name, {}, {} };

        const auto localedef = juce::File ("/usr/bin/localedef").existsAsFile() ? juce::String ("/usr/bin/localedef")
                                                                                : juce::String ("localedef");
        const auto target = compiled.folder.getChildFile ("de_DE.UTF-8");
        juce::ChildProcess process;
        juce::String output;
        if (process.start (juce::StringArray { localedef, "-i", "de_DE", "-f", "UTF-8", target.getFullPathName() }))
        {
            output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
        }
        if (target.getChildFile ("LC_NUMERIC").existsAsFile())
            return CommaLocale { "de_DE.UTF-8", compiled.folder.getFullPathName().toStdString(), {} };
        return CommaLocale { {}, {},
                             "no locale with a decimal comma here, and localedef could not build de_DE.UTF-8 "
                             "(Debian: libc-bin and the locales package): "
                                 + output.substring (0, 300).toStdString() };
    }();
    return found;
}

/** Takes the locale from the environment as such a host does (the C library's: a host that
    also made it the C++ global locale would have JUCE 7.0.5 print every double with a comma,
    as its number printer's stream takes that locale); false unless it writes a decimal comma. */
bool enterCommaLocale()
{
    if (std::setlocale (LC_ALL, "") == nullptr)
        return false;
    return std::strcmp (std::localeconv()->decimal_point, ",") == 0;
}

void enterCommaLocaleOrLeave()
{
    if (enterCommaLocale())
        return;
    std::fprintf (stderr, "the child could not take the comma locale\n");
    std::fflush (stderr);
    std::_Exit (localeDidNotTake);
}

/** A value that reads as a number written with a decimal comma ("1,25"). */
bool isCommaNumber (const juce::String& value)
{
    return value.containsChar (',') && value.containsOnly ("0123456789+-,eE")
           && value.containsAnyOf ("0123456789");
}

void collectCommaNumbers (const juce::XmlElement& xml, juce::StringArray& found)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        if (isCommaNumber (xml.getAttributeValue (i)))
            found.add (xml.getTagName() + "." + xml.getAttributeName (i) + "=" + xml.getAttributeValue (i));
    for (auto* child : xml.getChildIterator())
        collectCommaNumbers (*child, found);
}

/** The attributes below `xml` that hold a number written with a decimal comma: their count
    and the first few; empty when there are none. */
juce::String commaNumbersIn (const juce::XmlElement& xml)
{
    juce::StringArray found;
    collectCommaNumbers (xml, found);
    if (found.isEmpty())
        return {};
    return juce::String (found.size()) + ": " + found.joinIntoString (" ", 0, 5);
}

/** Every parameter of the processor and of a block of every registered type. */
std::vector<juce::AudioProcessorParameter*> everyParameter (GrindstoneProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> all;
    for (auto* p : processor.getParameters())
        all.push_back (p);
    for (auto* block : processor.getEffectsChain()->getEffects())
        for (auto* p : block->getParameters())
            all.push_back (p);
    return all;
}

/** One block of every registered type in the graph, every parameter off its default and off
    any round number where it can be. */
void fillWithEveryBlock (GrindstoneProcessor& processor)
{
    auto& chain = *processor.getEffectsChain();
    for (const auto& [uid, info] : gsc::EffectTypeRegistry::getInstance().getEntries())
        if (auto block = chain.getEditFunctions().createEffect (uid))
            chain.getEditFunctions().addEffect (std::move (block));
    int i = 0;
    for (auto* p : everyParameter (processor))
        p->setValueNotifyingHost (std::fmod (0.137f + 0.213f * (float) i++, 1.0f));
    // Every stored graph of this version is read as one from before the filter's multi mode,
    // which turns it off.
    for (auto* block : chain.getEffects())
        if (auto* p = block->getParameterTree().getParameter ("multi_mode"))
            p->setValueNotifyingHost (0.0f);
}

/** Each parameter's value as its text (a discrete one keeps any value between its steps). */
std::vector<juce::String> textsOf (GrindstoneProcessor& processor)
{
    std::vector<juce::String> texts;
    for (auto* p : everyParameter (processor))
        texts.push_back (p->getName (64) + ": " + p->getCurrentValueAsText());
    return texts;
}

juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile ("config/Korvane/Korvane-Grindstone_plugin.config");
}

/** The file's root attribute, void when the file or the attribute is absent. */
juce::var rootAttribute (const juce::File& file, const char* name)
{
    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr || ! xml->hasAttribute (name))
        return {};
    return xml->getStringAttribute (name);
}

int countDamagedCopies (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles, ".settings_damaged*");
}

/** How many copies were moved aside in all, the older ones beyond the five kept included. */
int damagedCopiesMade (const juce::File& folder)
{
    int made = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".settings_damaged*"))
        made = juce::jmax (made, f.getFileName() == ".settings_damaged" ? 1 : f.getFileName().getTrailingIntValue() + 1);
    return made;
}

struct Row
{
    const char* name;
    /** Before the child starts: files in the child's home. */
    std::function<void (const juce::File& home)> plant;
    /** In the child, with the home set up; each row takes the comma locale where it wants. */
    std::function<void (const juce::File& home)> inChild;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "SettingsLoadAndSave",
          [] (const juce::File& home)
          {
              // The user's file: a scale the editor offers and a desktop scale.
              const auto file = settingsFile (home);
              ASSERT_TRUE (file.getParentDirectory().createDirectory());
              ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                 "<GlobalSettings view_mode=\"0\" view_scale=\"1.25\" theme_name=\"Default\"\r\n"
                                                 "                default_font=\"Inter\" show_all_audio_device_rates=\"1\"\r\n"
                                                 "                global_scale=\"1.25\">\r\n"
                                                 "  <RecentPaths/>\r\n  <Colours/>\r\n"
                                                 "  <ActiveThemes first=\"Default\" second=\"Dark\"/>\r\n"
                                                 "</GlobalSettings>\r\n"));
          },
          [] (const juce::File& home)
          {
              enterCommaLocaleOrLeave();
              const auto file = settingsFile (home);
              // Three instances, one after the other, each the only user of the settings.
              for (int load = 0; load < 3; ++load)
              {
                  auto processor = std::make_unique<GrindstoneProcessor>();
                  EXPECT_FLOAT_EQ (processor->getViewScale(), 1.25f) << "load " << load;
                  pumpMessagesUntil ([] { return false; }, 300);
                  processor.reset();
                  pumpMessagesUntil ([] { return false; }, 50);
              }
              const auto copies = countDamagedCopies (file.getParentDirectory());
              const auto viewScale = rootAttribute (file, "view_scale");
              const auto globalScale = rootAttribute (file, "global_scale");
              std::printf ("after 3 loads under a comma locale: %d damaged copies kept (%d made), view_scale %s, "
                           "global_scale %s\n",
                           copies, damagedCopiesMade (file.getParentDirectory()), viewScale.toString().toRawUTF8(),
                           globalScale.isVoid() ? "(absent)" : globalScale.toString().toRawUTF8());
              EXPECT_EQ (copies, 0);
              EXPECT_EQ (viewScale.toString(), "1.25");
              EXPECT_EQ (globalScale.toString(), "1.25");

              // A save writes the numbers as "C" does, and the next load reads them.
              {
                  auto settings = cmn::SettingsFile::getInstance();
                  settings->setValue ("view_scale", 1.5);
                  settings->save();
              }
              const auto xml = juce::XmlDocument::parse (file);
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (commaNumbersIn (*xml), "");
              EXPECT_EQ (xml->getStringAttribute ("view_scale"), "1.5");
              auto settings = cmn::SettingsFile::getInstance();
              EXPECT_DOUBLE_EQ (settings->getDoubleValue ("view_scale", 0.0), 1.5);
              EXPECT_DOUBLE_EQ (settings->getDoubleValue ("global_scale", 0.0), 1.25);
              EXPECT_EQ (countDamagedCopies (file.getParentDirectory()), 0);
          } },
        { "PresetSaveAndLoad",
          [] (const juce::File&) {},
          [] (const juce::File&)
          {
              enterCommaLocaleOrLeave();
              GrindstoneProcessor source;
              fillWithEveryBlock (source);
              auto* manager = dynamic_cast<gsc::PresetManager*> (source.getPresetManager());
              ASSERT_NE (manager, nullptr);
              ASSERT_TRUE (manager->saveNewPreset ("Comma", "Locale"));
              const auto file = manager->getPresetFilePath (*manager->getCurrentPreset());
              ASSERT_TRUE (file.existsAsFile());

              auto read = kvb::Preset::fromFile (file);
              ASSERT_NE (read.state, nullptr);
              EXPECT_EQ (commaNumbersIn (*read.state), "");

              GrindstoneProcessor target;
              auto* other = dynamic_cast<gsc::PresetManager*> (target.getPresetManager());
              ASSERT_NE (other, nullptr);
              ASSERT_TRUE (other->loadLoosePreset (std::make_unique<kvb::Preset> (std::move (read)), nullptr));
              EXPECT_EQ (target.getEffectsChain()->createStateXml (true)->toString(),
                         source.getEffectsChain()->createStateXml (true)->toString());
              const auto written = textsOf (source);
              const auto loaded = textsOf (target);
              ASSERT_EQ (loaded.size(), written.size());
              // The processor's own parameters are not part of a preset; the blocks' are.
              for (auto i = (size_t) source.getParameters().size(); i < written.size(); ++i)
                  EXPECT_EQ (loaded[i], written[i]);
          } },
        { "HostStateRoundTrip",
          [] (const juce::File&) {},
          [] (const juce::File&)
          {
              enterCommaLocaleOrLeave();
              GrindstoneProcessor source;
              fillWithEveryBlock (source);
              source.setViewScale (1.25f);
              juce::MemoryBlock chunk;
              source.getStateInformation (chunk);
              EXPECT_EQ (commaNumbersIn (*source.getPluginState()->createStateXml()), "");

              GrindstoneProcessor target;
              target.setStateInformation (chunk.getData(), (int) chunk.getSize());
              EXPECT_EQ (target.getPluginState()->createStateXml()->toString(),
                         source.getPluginState()->createStateXml()->toString());
              EXPECT_FLOAT_EQ (target.getViewScale(), 1.25f);
              EXPECT_EQ (textsOf (target), textsOf (source));
          } },
        { "ParameterTextAndBack",
          [] (const juce::File&) {},
          [] (const juce::File&)
          {
              GrindstoneProcessor processor;
              fillWithEveryBlock (processor);
              const auto parameters = everyParameter (processor);
              const float probes[] = { 0.0f, 0.137f, 0.5f, 0.731f, 1.0f };

              // What "C" gives, then the same under the comma locale.
              std::vector<std::pair<juce::String, float>> inC;
              for (auto* p : parameters)
                  for (auto v : probes)
                  {
                      const auto text = p->getText (v, 1024);
                      inC.emplace_back (text, p->getValueForText (text));
                  }
              enterCommaLocaleOrLeave();
              size_t k = 0;
              for (auto* p : parameters)
                  for (auto v : probes)
                  {
                      const auto text = p->getText (v, 1024);
                      const auto back = p->getValueForText (text);
                      EXPECT_EQ (text, inC[k].first) << p->getName (64) << " at " << v;
                      EXPECT_FLOAT_EQ (back, inC[k].second) << p->getName (64) << " from " << text;
                      EXPECT_EQ (p->getText (back, 1024), text) << p->getName (64) << " from " << text;
                      ++k;
                  }
              std::printf ("%zu parameters, %zu texts compared\n", parameters.size(), k);
          } },
        { "StandaloneProperties",
          [] (const juce::File& home)
          {
              const auto file = home.getChildFile ("config/Korvane/Korvane-Grindstone.settings");
              ASSERT_TRUE (file.getParentDirectory().createDirectory());
              ASSERT_TRUE (file.replaceWithText (
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                  "  <VALUE name=\"windowX\" val=\"120\"/>\n  <VALUE name=\"windowY\" val=\"-40\"/>\n"
                  "  <VALUE name=\"latency\" val=\"2.5\"/>\n"
                  "  <VALUE name=\"audioSetup\">\n"
                  "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"x\" sampleRate=\"44100.0\" bufferSize=\"512\"/>\n"
                  "  </VALUE>\n</PROPERTIES>\n"));
          },
          [] (const juce::File& home)
          {
              enterCommaLocaleOrLeave();
              auto opened = cmn::StndlPropertiesFile::open (cmn::StndlPluginApp::getPropertiesOptions());
              ASSERT_NE (opened.file, nullptr);
              EXPECT_EQ (opened.report.joinIntoString ("; "), "");
              EXPECT_EQ (opened.file->getIntValue ("windowY"), -40);
              EXPECT_DOUBLE_EQ (opened.file->getDoubleValue ("latency"), 2.5);
              const auto setup = opened.file->getXmlValue ("audioSetup");
              ASSERT_NE (setup, nullptr);
              EXPECT_DOUBLE_EQ (setup->getDoubleAttribute ("sampleRate"), 44100.0);
              opened.file->setValue ("latency", 3.75);
              EXPECT_TRUE (opened.file->saveIfNeeded());
              const auto xml = juce::XmlDocument::parse (home.getChildFile ("config/Korvane/Korvane-Grindstone.settings"));
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (commaNumbersIn (*xml), "");
              EXPECT_EQ (home.getChildFile ("config/Korvane").getNumberOfChildFiles (juce::File::findFiles, "*_damaged*"), 0);
          } },
        { "JsonAndVersions",
          [] (const juce::File& home) { ASSERT_TRUE (home.getChildFile ("doc.json").replaceWithText ("{\"scale\": 1.25, \"n\": [0.5e1]}")); },
          [] (const juce::File& home)
          {
              enterCommaLocaleOrLeave();
              kvb::JsonFileState state (home.getChildFile ("doc.json"));
              ASSERT_TRUE (state.reload());
              EXPECT_DOUBLE_EQ (state.getDocument()["scale"].get<double>(), 1.25);
              EXPECT_EQ (state.getDocument().dump(), "{\"n\":[5.0],\"scale\":1.25}");
              const auto parsed = kvb::BoundedJson::parse ("{\"version\": \"1.2.3\", \"scale\": 1.25}");
              EXPECT_DOUBLE_EQ ((double) parsed["scale"], 1.25);
              EXPECT_EQ (juce::JSON::toString (parsed, true), "{\"version\": \"1.2.3\", \"scale\": 1.25}");
              EXPECT_EQ (kvb::Version::fromString (parsed["version"].toString()).toString(), "1.2.3");
              EXPECT_EQ (juce::String (1.25), "1.25");
              EXPECT_DOUBLE_EQ (juce::String ("1.25").getDoubleValue(), 1.25);
          } },
    };
    return table;
}

const Row* findRow (const juce::String& name)
{
    return selfChild::findRow (rows(), name);
}

/** This program again, running only the child test for `row` under the comma locale with
    `home` as its home. The exit status, or -1 when it could not be started or hung. */
int runInChild (const juce::String& row, const juce::File& home, const CommaLocale& locale)
{
    std::vector<std::string> add { "LC_ALL=" + locale.name };
    if (! locale.path.empty())
        add.push_back ("LOCPATH=" + locale.path);
    add.push_back ("KG_COMMA_ROW=" + row.toStdString());
    add.push_back ("KG_COMMA_HOME=" + home.getFullPathName().toStdString());
    const auto env = selfChild::environment ({ "LC_", "LANG", "LOCPATH=", "KG_COMMA_" }, add);
    const auto pid = selfChild::start ({ "--gtest_filter=CommaLocaleChild.DISABLED_Row", "--gtest_also_run_disabled_tests" }, env);
    if (pid < 0)
        return -1;
    const auto outcome = selfChild::wait (pid, childSeconds);
    if (outcome.timedOut || outcome.status == -1)
        return -1;
    return WIFEXITED (outcome.status) ? WEXITSTATUS (outcome.status) : 128 + WTERMSIG (outcome.status);
}

class CommaLocaleTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (CommaLocaleTest, NumbersReadAndPrintAsInC)
{
    const auto& locale = commaLocale();
    if (locale.name.empty())
        GTEST_SKIP() << locale.whyMissing;

    const auto* row = findRow (GetParam());
    ASSERT_NE (row, nullptr);
    TempFolder home;
    row->plant (home.folder);
    ASSERT_FALSE (HasFatalFailure());

    const auto status = runInChild (row->name, home.folder, locale);
    if (status == localeDidNotTake)
        GTEST_SKIP() << "the child could not take " << locale.name << (locale.path.empty() ? "" : " from ") << locale.path;
    EXPECT_EQ (status, 0) << "the row's checks in the child failed (-1: hung or not started; above 128: a signal)";
}

INSTANTIATE_TEST_SUITE_P (Rows, CommaLocaleTest, ::testing::ValuesIn (selfChild::rowNames (rows())),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

// What a row does, in its own process: run only by CommaLocaleTest through runInChild.
TEST (CommaLocaleChild, DISABLED_Row)
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("KG_COMMA_ROW", {});
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("KG_COMMA_HOME", {}));
    const auto* row = findRow (name);
    ASSERT_NE (row, nullptr) << "run by CommaLocaleTest only";
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    cmn::overridePresetsRootFolder (home.getChildFile ("presets"));
    row->inChild (home);
}
} // namespace
