// A host opening a session creates the instance and hands it the session's state at once, while
// the instance's first listing of the user's preset folder runs on the listing thread. A state
// that names one of the user's presets must keep naming it, in the state read back at once and
// once the listing holds the preset; a preset that no file holds any more gives way to the
// default one once the listing shows it gone. The dirty flag comes back as it was stored, and
// the listing applies nothing of the preset's file over the sound the session restored.
//
// Each case runs in a child process (plugin_session_load_child). A preloaded library holds the
// listing up at a folder inside the user's preset folder until the child has read the state
// back once; the sanitizer build cannot preload it and gives the listing a few thousand files
// to read instead, with the same checks, which hold whether or not the listing ended first.

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

#if KG_SANITIZED_CHILD
constexpr bool storageCanBeHeld = false;
// Fewer than the listing's bound; plain XML files, each a full graph to read. Their listing
// takes about two seconds in this build on a quiet machine.
constexpr int fillerPresets = 2000;
constexpr int settleMs = 5000;
#else
constexpr bool storageCanBeHeld = true;
constexpr int fillerPresets = 0;
// Once let go, the listing of a handful of files ends within milliseconds; the bound is for a
// loaded two-core machine.
constexpr int settleMs = 3000;
#endif
// A state that is to change once the listing has ended is waited for longer: the wait ends with
// the change.
constexpr int changeBoundMs = 20000;
constexpr int childTimeoutSeconds = 60;
// Gains a float holds exactly, so that they read back as written: the preset's, and the one a
// session changed it to.
constexpr double presetGain = 0.75, changedGain = 0.25;

//==============================================================================
// The few pieces of the plug-in's XML the test reads and writes, found by text: the state is
// what the plug-in writes itself, so every element named here occurs once where it is looked for.

/** The first element named `tag` at or after `from`, from its start tag to its end tag; empty
    when there is none. */
std::string elementText (const std::string& xml, const std::string& tag, size_t from = 0)
{
    for (auto at = xml.find ("<" + tag, from); at != std::string::npos; at = xml.find ("<" + tag, at + 1))
    {
        const auto after = xml[at + tag.size() + 1];
        if (after != ' ' && after != '>' && after != '/' && after != '\n' && after != '\r')
            continue;
        const auto startEnd = xml.find ('>', at);
        if (startEnd == std::string::npos)
            return {};
        if (xml[startEnd - 1] == '/')
            return xml.substr (at, startEnd + 1 - at);
        const auto close = xml.find ("</" + tag + ">", startEnd);
        return close == std::string::npos ? std::string() : xml.substr (at, close + tag.size() + 3 - at);
    }
    return {};
}

/** An attribute of an element's start tag, as written (none of ours needs unescaping). */
std::string attribute (const std::string& element, const std::string& name)
{
    const auto startEnd = element.find ('>');
    for (auto at = element.find (name + "=\""); at != std::string::npos && at < startEnd; at = element.find (name + "=\"", at + 1))
        if (at > 0 && std::isspace ((unsigned char) element[at - 1]))
        {
            const auto from = at + name.size() + 2;
            return element.substr (from, element.find ('"', from) - from);
        }
    return {};
}

/** Where the value of the first block's "gain" lies in a graph, as {position, length}. */
std::pair<size_t, size_t> gainValue (const std::string& chain)
{
    const std::string key = "<PARAM id=\"gain\" value=\"";
    const auto at = chain.find (key);
    if (at == std::string::npos)
        return { std::string::npos, 0 };
    const auto from = at + key.size();
    return { from, chain.find ('"', from) - from };
}

std::string withGain (std::string chain, const std::string& value)
{
    const auto [at, length] = gainValue (chain);
    if (at != std::string::npos)
        chain.replace (at, length, value);
    return chain;
}

/** What a state read back says: the preset it names, its dirty flag, and the gain of the graph
    it holds (the session's sound, not the preset's). */
struct StateView
{
    std::string uid, name, dirty, gain;

    explicit StateView (const std::string& xml)
    {
        const auto presetState = elementText (xml, "Preset_State");
        const auto preset = elementText (presetState, "Preset");
        uid = attribute (preset, "uid");
        name = attribute (preset, "name");
        dirty = attribute (presetState, "preset_dirty");
        const auto chain = elementText (xml.substr (0, xml.find ("<Preset_State")), "effect_chain");
        const auto [at, length] = gainValue (chain);
        gain = at != std::string::npos ? chain.substr (at, length) : "(none)";
    }

    double gainNumber() const { return std::atof (gain.c_str()); }
    std::string shown() const { return "\"" + name + "\" " + uid + " dirty " + dirty + " gain " + gain; }
};

/** A user preset as a "Preset" element, with the graph it holds. */
std::string presetElement (const std::string& uid, const std::string& name, const std::string& chain, const std::string& file)
{
    return "<Preset uid=\"" + uid + "\" name=\"" + name + "\" plugin=\"Korvane-Grindstone\" vendor=\"User\" category=\"Crunch\""
           " version=\"1.0.0\"" + (file.empty() ? std::string() : " preset_file=\"" + file + "\"") + ">\n"
           + chain + "\n<extra_info/>\n</Preset>";
}

//==============================================================================
struct SessionCase
{
    const char* name;
    const char* format;
    const char* module;
    bool fileHoldsPreset; // else the state names a preset whose file was deleted
    bool dirty;           // the session's sound was changed from the preset's
};

std::ostream& operator<< (std::ostream& out, const SessionCase& c)
{
    return out << c.format << " " << c.name;
}

class SessionLoad : public ::testing::TestWithParam<SessionCase>
{
};

TEST_P (SessionLoad, TheRestoredPresetStaysCurrentThroughTheFirstListing)
{
    const auto& c = GetParam();
    const auto label = (std::ostringstream() << c).str();
    PrivateHome home;
    ASSERT_FALSE (home.path.empty());
    auto plainEnv = home.environment ({});

    // A new instance's state: the form of every part the session's state holds.
    const auto freshFile = home.path + "/fresh.xml";
    const auto reader = startChild ({ KG_SESSION_LOAD_CHILD, c.format, c.module, "read", freshFile }, home.path, "read", &plainEnv);
    ASSERT_GT (reader.pid, 0) << std::strerror (errno);
    ASSERT_EQ (waitFor (reader, childTimeoutSeconds), "");
    const auto fresh = readFile (freshFile);
    const StateView fallback (fresh);
    ASSERT_FALSE (fallback.uid.empty()) << "a new instance names no preset\n" << fresh;
    const auto presetChain = elementText (elementText (fresh, "Preset_State"), "effect_chain");
    ASSERT_FALSE (presetChain.empty()) << fresh;
    ASSERT_NE (gainValue (presetChain).first, std::string::npos) << "no block with a gain in the new instance's graph\n" << fresh;

    // The user's preset, saved with its own sound; the session was saved with that preset
    // current, its sound changed afterwards or not.
    const std::string savedUid = "{4B1D0C2E-7A35-4F0E-9C61-2D8E5B7A9F13}", savedName = "Session Crunch";
    const auto savedFile = home.presets() + "/User/Crunch/" + savedName + ".grindstone_preset";
    writeBytes (savedFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                              + presetElement (savedUid, savedName, withGain (presetChain, std::to_string (presetGain)), {}) + "\n");
    const std::string uid = c.fileHoldsPreset ? savedUid : "{0BADF11E-5D1C-4C3A-8E2B-6F4A1D9C7E25}";
    const std::string name = c.fileHoldsPreset ? savedName : "Deleted Crunch";
    const auto file = c.fileHoldsPreset ? savedFile : home.presets() + "/User/Crunch/" + name + ".grindstone_preset";
    const double gain = c.dirty ? changedGain : presetGain;

    const auto sessionGraph = elementText (fresh.substr (0, fresh.find ("<Preset_State")), "effect_chain");
    ASSERT_FALSE (sessionGraph.empty()) << fresh;
    auto state = fresh;
    state.replace (state.find (sessionGraph), sessionGraph.size(), withGain (sessionGraph, std::to_string (gain)));
    const auto presetState = elementText (state, "Preset_State");
    state.replace (state.find (presetState), presetState.size(),
                   std::string ("<Preset_State preset_dirty=\"") + (c.dirty ? "1" : "0") + "\">\n"
                       + presetElement (uid, name, withGain (presetChain, std::to_string (presetGain)), file) + "\n</Preset_State>");
    const auto stateFile = home.path + "/session-state.xml";
    writeBytes (stateFile, state);

    // Storage that holds the listing up until the child lets it go: a vendor folder beside the
    // user's, which the listing must look at and the restore never touches. (In the sanitizer
    // build, the folder's many presets keep the listing busy for a while instead.)
    const auto heldFolder = home.presets() + "/Archive";
    fs::create_directories (heldFolder);
    for (int i = 0; i < fillerPresets; ++i)
        writeBytes (heldFolder + "/Filler " + std::to_string (i) + ".grindstone_preset",
                   "<Preset name=\"Filler " + std::to_string (i) + "\" plugin=\"Korvane-Grindstone\" vendor=\"Archive\""
                   " category=\"\" version=\"1.0.0\">\n" + presetChain + "\n<extra_info/>\n</Preset>\n");
    const auto release = home.path + "/release", met = home.path + "/held";
    std::vector<std::string> args { KG_SESSION_LOAD_CHILD, c.format, c.module, "restore", stateFile,
                                    home.path + "/early.xml", home.path + "/late.xml",
                                    std::to_string (c.fileHoldsPreset ? settleMs : changeBoundMs) };
    auto env = plainEnv;
    if (storageCanBeHeld)
    {
        args.insert (args.end(), { release, met });
        env = home.environment ({ std::string ("LD_PRELOAD=") + KG_SLOW_STORAGE_SHIM, "KG_STAT_HOLD=" + heldFolder,
                                  "KG_STAT_HOLD_UNTIL=" + release, "KG_STAT_HOLD_MET=" + met });
    }

    const auto restorer = startChild (args, home.path, "restore", &env);
    ASSERT_GT (restorer.pid, 0) << std::strerror (errno);
    ASSERT_EQ (waitFor (restorer, childTimeoutSeconds), "") << label;
    const auto output = readFile (restorer.out);
    if (storageCanBeHeld)
        ASSERT_NE (output.find ("listing_held 1"), std::string::npos) << label << ": the listing was never held\n" << output;

    const StateView early (readFile (home.path + "/early.xml")), late (readFile (home.path + "/late.xml"));
    const auto waited = output.find ("late_after_ms");
    std::printf ("%s: early %s; late %s; %s", label.c_str(), early.shown().c_str(), late.shown().c_str(),
                 waited != std::string::npos ? output.substr (waited).c_str() : "\n");

    const std::string dirty = c.dirty ? "1" : "0";
    // Read back at once: the restored preset and flag, whether or not the listing has it yet.
    if (c.fileHoldsPreset)
    {
        EXPECT_EQ (early.name, name) << label << " early";
        EXPECT_EQ (early.uid, uid) << label << " early";
    }
    EXPECT_EQ (early.dirty, dirty) << label << " early";
    EXPECT_NEAR (early.gainNumber(), gain, 1e-6) << label << " early: the session's sound, gain " << early.gain;

    // Once the listing ended: the preset it holds, or the default one for a file it lacks.
    EXPECT_EQ (late.name, c.fileHoldsPreset ? name : fallback.name) << label << " late";
    EXPECT_EQ (late.uid, c.fileHoldsPreset ? uid : fallback.uid) << label << " late";
    EXPECT_EQ (late.dirty, dirty) << label << " late";
    EXPECT_NEAR (late.gainNumber(), gain, 1e-6) << label << " late: the session's sound, gain " << late.gain;
}

const SessionCase cases[] = {
    { "UserPreset", "vst2", KG_VST2_PLUGIN_FILE, true, false },
    { "UserPresetChanged", "vst2", KG_VST2_PLUGIN_FILE, true, true },
    { "DeletedPreset", "vst2", KG_VST2_PLUGIN_FILE, false, false },
    { "UserPreset", "vst3", KG_VST3_MODULE_FILE, true, false },
    { "UserPresetChanged", "vst3", KG_VST3_MODULE_FILE, true, true },
    { "DeletedPreset", "vst3", KG_VST3_MODULE_FILE, false, false },
};

INSTANTIATE_TEST_SUITE_P (BothFormats, SessionLoad, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.format) + "_" + info.param.name; });
} // namespace
