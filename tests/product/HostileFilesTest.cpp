/*
 * Runs each row of a table of hostile files and host states against the product in a process of
 * its own, then judges the outcome and the disk. A row has three steps, always taken in this
 * order. `plant` writes files into a fresh temporary home in the parent. `inChild` runs in a copy
 * of this binary that `runInChild` starts, which finds its row and home through the
 * `KG_HOSTILE_ROW` and `KG_HOSTILE_HOME` environment variables. `afterwards` inspects the home
 * once the child has ended. Between the child and `afterwards`, the parameterized test checks the
 * child's exit status, its time limit and its peak resident memory. Parent and child build the
 * same static row table and match rows by name.
 */
#include <gtest/gtest.h>

#include "framework/core/PresetsRootFolder.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginApp.h"
#include "framework/standalone/StndlPropertiesFile.h"
#include "pedalboard/presets/PresetManager.h"
#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/presets/PresetBlob.h"
#include "product/GrindstoneProcessor.h"
#include "support/HostileGraphs.h"
#include "support/MessagePump.h"
#include "support/SelfChild.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Files and states a hostile project, host or user folder may hand the plug-in. Each row plants
// its files in a fresh home, then runs in a child process of its own (this binary again, with
// only the row's child test), so that a crash, a hang or a runaway allocation fails that row
// and not the rest; afterwards the row checks what is on disk: the user's good data (the
// settings backup, other presets, the standalone's device setup) must still be there.
namespace
{
using selfChild::underAsan;

// Wall-clock limit handed to `selfChild::wait`; a child still running then counts as hung. The
// sanitizer build is given twice as long.
constexpr double childSeconds = underAsan ? 120.0 : 60.0;
// Peak resident memory a row may reach: a plug-in instance and its editor-less state are about
// 100 MB; the files below would cost gigabytes if read without bound.
constexpr long maxResidentKb = underAsan ? 2'500'000L : 700'000L;

// File name of the plug-in's settings. The same name plus "_bak" is the backup that every settings
// row protects.
const char* const settingsName = "Korvane-Grindstone_plugin.config";
// File name of the standalone application's properties, which lives in the same folder as the
// plug-in's settings.
const char* const standaloneName = "Korvane-Grindstone.settings";

// The child sets XDG_CONFIG_HOME to home/config, so this folder is what the child reaches as
// `configHomeInChild().getChildFile ("Korvane")`.
juce::File configFolder (const juce::File& home) { return home.getChildFile ("config/Korvane"); }
juce::File settingsFile (const juce::File& home) { return configFolder (home).getChildFile (settingsName); }
// The backup sits beside the main file: the main file's name with "_bak" appended.
juce::File settingsBackup (const juce::File& home) { return configFolder (home).getChildFile (juce::String (settingsName) + "_bak"); }
juce::File standaloneFile (const juce::File& home) { return configFolder (home).getChildFile (standaloneName); }

// Builds `levels` opening tags followed by as many closing tags. For example, nested (2) gives
// "<a><a></a></a>". With the default tag each level costs 7 bytes, so one million levels is about
// 7 MB of text.
juce::String nested (int levels, const char* tag = "a")
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < levels; ++i)
        out << "<" << tag << ">";
    for (int i = 0; i < levels; ++i)
        out << "</" << tag << ">";
    return out.toString();
}

// The root attributes are pasted in after a space and must bring their own quoting; an empty
// string yields "<GlobalSettings >". The second argument lands between the ActiveThemes tags,
// which is where the nested rows put their depth.
juce::String settingsText (const juce::String& rootAttributes, const juce::String& insideActiveThemes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings " + rootAttributes
           + ">\n<RecentPaths/>\n<Colours/>\n<ActiveThemes first=\"Default\" second=\"Dark\">" + insideActiveThemes
           + "</ActiveThemes>\n</GlobalSettings>\n";
}

/** The user's good backup: view mode 1 marks it. */
const juce::String goodBackupText = settingsText ("view_mode=\"1\" view_scale=\"1.25\"");

// `ASSERT_TRUE` in a helper leaves only this helper. The fatal failure is noticed later, when the
// parameterized test calls `HasFatalFailure` after `plant`.
void write (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\n"));
}

// Streams the head, then `fillBytes` of 'x', then the tail, so a 200 MB file never exists in
// memory. The fill is written in 1 MB chunks, and the last chunk is cut to what remains.
void writeBig (const juce::File& f, const juce::String& head, size_t fillBytes, const juce::String& tail)
{
    f.getParentDirectory().createDirectory();
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    // A JUCE FileOutputStream on an existing file starts writing at its end. Rewinding and
    // truncating makes the result exactly head, fill and tail.
    out.setPosition (0);
    out.truncate();
    out << head;
    std::vector<char> chunk (1 << 20, 'x');
    for (size_t done = 0; done < fillBytes; done += chunk.size())
        out.write (chunk.data(), juce::jmin (chunk.size(), fillBytes - done));
    out << tail;
}

// The good backup is written first. `plantMain` then creates whatever hostile thing takes the main
// file's name: a file, a link, a FIFO or a directory.
void plantSettings (const juce::File& home, const std::function<void (const juce::File&)>& plantMain)
{
    write (settingsBackup (home), goodBackupText);
    plantMain (settingsFile (home));
}

// Matches the base name itself, or the base followed by "_" and digits only. For example,
// ".settings_damaged_3" counts, while ".settings_damaged_x" and ".settings_damagedX" do not.
bool isDamagedCopyName (const juce::String& name, const juce::String& base)
{
    return name == base || (name.startsWith (base + "_") && name.fromFirstOccurrenceOf (base + "_", false, false).containsOnly ("0123456789"));
}

int countDamagedCopies (const juce::File& folder, const juce::String& base)
{
    int n = 0;
    // Files and directories are both counted, because the thing moved aside can be a directory or
    // a FIFO. The search is not recursive, so files inside a moved-aside directory are not
    // counted.
    for (const auto& e : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        n += isDamagedCopyName (e.getFile().getFileName(), base) ? 1 : 0;
    return n;
}

/** After any hostile settings file: the good backup untouched, the main file a small valid
    settings file with the backup's values. */
void expectSettingsRestored (const juce::File& home)
{
    // The backup is compared as exact text, so any rewrite of it fails, even one that keeps the
    // same values.
    EXPECT_EQ (settingsBackup (home).loadFileAsString(), goodBackupText) << "the good backup is kept as it was";
    const auto main = settingsFile (home);
    ASSERT_TRUE (main.existsAsFile());
    // Every hostile main file in these rows is either far larger than 64 KB or fails to parse. A
    // small parsable file shows it was rewritten from the backup.
    EXPECT_LT (main.getSize(), 64 * 1024) << "the rewritten file is the small good one";
    const auto xml = kvb::BoundedXml::parseFile (main);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("view_mode"), 1) << "the backup's values";
    // The good backup has no global_scale. Its presence here would mean a hostile value was
    // carried over into the repaired file.
    EXPECT_FALSE (xml->hasAttribute ("global_scale"));
}

/** In the child: the settings load, the desktop scale stays usable, the backup's values hold. */
void loadSettingsInChild (bool expectBackupValues = true)
{
    // Obtaining the instance is what loads, checks and repairs the settings inside the child.
    // Everything after this inspects the result.
    auto settings = cmn::SettingsFile::getInstance();
    // The condition never holds, so this pumps the message loop for the whole allowance. That lets
    // anything the load posted to the message thread run before the scale is read.
    pumpMessagesUntil ([] { return false; }, 50);
    // The accepted range is 0.75 to 1.5. This bounds every hostile global_scale in the table: 100,
    // 1e9, 3e38, 1e-30, 0.01 and nan.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    EXPECT_GE (scale, 0.75f);
    EXPECT_LE (scale, 1.5f);
    if (expectBackupValues)
    {
        EXPECT_EQ (settings->getIntValue ("view_mode"), 1);
        EXPECT_FLOAT_EQ (settings->getFloatValue ("view_scale", 0.0f), 1.25f);
    }
    // Every settings row plants something wrong, so an empty load report means the loader did not
    // notice it.
    EXPECT_FALSE (settings->getLoadReport().isEmpty()) << "what was wrong is reported";
    for (const auto& line : settings->getLoadReport())
        std::printf ("report: %s\n", line.toRawUTF8());
}

/** Runs `work` on a thread with a 512 KB stack (a host's worker thread) while this thread keeps
    the message loop going. */
void onSmallStack (const std::function<void()>& work)
{
    // `done` is written by the worker and polled by this thread, so it is atomic. The job lives on
    // this frame, which outlives the thread because the thread is joined before returning.
    struct Job
    {
        std::function<void()> work;
        std::atomic<bool> done { false };
    } job { work };

    pthread_attr_t attr;
    pthread_attr_init (&attr);
    // 512 KB is far less than the usual main-thread stack. Recursion proportional to the nesting
    // depth overflows here first.
    pthread_attr_setstacksize (&attr, 512 * 1024);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // `pthread_create` takes.
    const auto run = [] (void* p) -> void*
    {
        auto* j = static_cast<Job*> (p);
        j->work();
        j->done = true;
        return nullptr;
    };
    ASSERT_EQ (pthread_create (&thread, &attr, run, &job), 0);
    pthread_attr_destroy (&attr);
    // The message loop keeps running in 5 ms slices while the worker runs. Anything the work hands
    // to the message thread is then served rather than waited on forever.
    while (! job.done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // The worker has already set `done` by the time this runs, so the join only collects the
    // finished thread.
    pthread_join (thread, nullptr);
}

// The layout is the preset magic, a version short of 1, the uncompressed length as an int, then
// the text compressed with gzip.
juce::MemoryBlock nestedStateBlob (int levels)
{
    // A state blob with the product's container around a document of nothing but nesting.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << nested (levels);
    juce::MemoryBlock blob;
    {
        // The stream writes straight into `blob`. The inner scope ends the gzip stream and this
        // stream before the blob is returned, so all compressed bytes are in it.
        juce::MemoryOutputStream out (blob, false);
        out.write (kvb::presetBlob::magic, sizeof (kvb::presetBlob::magic));
        out.writeShort (1);
        out.writeInt ((int) text.getDataSize());
        // The arguments are compression level 9 and window bits 15.
        juce::GZIPCompressorOutputStream zip (out, 9, 15);
        zip.write (text.getData(), text.getDataSize());
        zip.flush();
    }
    return blob;
}

// The processor is fed two states, each on a small stack: the depth wrapped in the product's
// container, and the same raw nested text with no container at all.
void setNestedState (int levels)
{
    GrindstoneProcessor p;
    juce::MemoryBlock before, after;
    p.getStateInformation (before);
    // Each MemoryBlock holds its own copy of the bytes, so the temporary strings passed to it may
    // go away at once.
    for (const auto& data : { nestedStateBlob (levels), juce::MemoryBlock (nested (levels).toRawUTF8(), nested (levels).getNumBytesAsUTF8()) })
        onSmallStack ([&] { p.setStateInformation (data.getData(), (int) data.getSize()); });
    p.getStateInformation (after);
    // Comparing whole state blobs before and after means that any partial application of either
    // input fails the row.
    EXPECT_EQ (before, after) << "a refused state changes nothing";
}

/** Opens the standalone's properties as the application does and saves a change. */
void openStandaloneInChild (bool expectSaved = true)
{
    // The result carries the properties file and a report of what was found. The report lines are
    // printed so a failing row shows them.
    auto opened = cmn::StndlPropertiesFile::open (cmn::StndlPluginApp::getPropertiesOptions());
    ASSERT_NE (opened.file, nullptr);
    for (const auto& line : opened.report)
        std::printf ("report: %s\n", line.toRawUTF8());
    opened.file->setValue ("probe", "1");
    // Rows where the folder cannot be written, or where the file is a link to /dev/zero, pass
    // false: there, a save must report failure rather than success.
    EXPECT_EQ (opened.file->save(), expectSaved);
}

void plantStandalone (const juce::File& home, const std::function<void (const juce::File&)>& plantMain)
{
    // The folder is created first, because `mkfifo`, `symlink` and the raw writes in the planting
    // lambdas do not create parent folders.
    configFolder (home).createDirectory();
    plantMain (standaloneFile (home));
}

/** The hostile file kept as the standalone's damaged copy, and a new usable file in its place. */
void expectStandaloneMovedAside (const juce::File& home, int expectedCopies = 1)
{
    // The copy's base is the properties name with "_damaged" appended. The first copy takes that
    // exact name, and the count also takes numbered copies.
    EXPECT_EQ (countDamagedCopies (configFolder (home), juce::String (standaloneName) + "_damaged"), expectedCopies);
    const auto xml = kvb::BoundedXml::parseFile (standaloneFile (home));
    ASSERT_NE (xml, nullptr);
    // A new file must stand in the original's place and parse with a PROPERTIES root.
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
}

// A valid properties file whose device setup must survive, with window positions of 99999999 and
// -1e300 that no screen has.
const juce::String deviceSetup =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
    "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Studio Out\"/>\n  </VALUE>\n"
    "  <VALUE name=\"windowX\" val=\"99999999\"/>\n  <VALUE name=\"windowY\" val=\"-1e300\"/>\n</PROPERTIES>\n";

// Non-text bytes and broken markup. Every use passes `sizeof (garbage) - 1`, so the terminating
// zero is never written or compared.
const char garbage[] = "\x01\x02 not <xml at all & \xff";

juce::String textOf (std::unique_ptr<juce::XmlElement> graph)
{
    // The graph must not be null. Leaving out the XML header makes the text a bare element that
    // can be embedded in a state.
    return graph->toString (juce::XmlElement::TextFormat().withoutHeader());
}

/** CPU time this thread has used, in seconds: the work a load or a render costs, whatever else
    the machine runs at the same time (a wall clock on a loaded machine measures the others). */
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are folded into one double.
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A playing instance is handed a host state whose stored graph is `graphText`, then renders ten
    blocks: the state is refused whole (nothing changes) or its graph renders faster than real
    time, and the load itself takes at most 2 s of the host's message thread. The graph comes as
    text, so that the load is the first parse of its names in this process, as in a host. */
void loadHostileGraph (const juce::String& graphText)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocks = 10;
    GrindstoneProcessor p;
    p.prepareToPlay (rate, blockSize);
    juce::MemoryBlock before, after;
    p.getStateInformation (before);
    // The hostile chunk starts from the instance's own current state, so everything but the graph
    // is a state this build wrote itself.
    const auto chunk = hostileGraphs::withGraph (*kvb::parsePresetBlob (before), graphText);

    // `start` is taken once, when the lambda is made, so every reading is the thread CPU time
    // spent since just before the state load.
    auto seconds = [start = threadCpuSeconds()] { return threadCpuSeconds() - start; };
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto loadSeconds = seconds();
    // 2 s of the host's message thread, which the unbounded loads this guards against passed
    // many times over (more than 30 s in Release); the sanitizer build runs this code several
    // times slower.
    EXPECT_LE (loadSeconds, underAsan ? 10.0 : 2.0) << "setStateInformation";
    p.getStateInformation (after);
    // The state counts as refused only if the blob is byte-for-byte unchanged. Anything else is
    // treated as loaded and must then render in time.
    const bool refused = after == before;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto renderStart = seconds();
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.1f * std::sin (0.05f * (float) (b * blockSize + i)));
        p.processBlock (buffer, midi);
    }
    const auto renderSeconds = seconds() - renderStart;
    std::printf ("state %s: load %.3f s, %d blocks %.3f s (CPU time)\n", refused ? "refused" : "loaded", loadSeconds, blocks, renderSeconds);
    if (! refused)
        EXPECT_LT (renderSeconds, blocks * blockSize / rate) << "slower than real time";
}

/** Undo has nothing to offer after a host's state load, then or once the timers have run. */
void undoAfterStateLoad()
{
    // Both instances get a CleanGain effect. In `source` it gives the state something to carry; in
    // `target` it gives undo something to offer before the load.
    GrindstoneProcessor source, target;
    source.getEffectsChain()->getEditFunctions().addEffect (
        source.getEffectsChain()->getEditFunctions().createEffect (gsc::CleanGain::typeUid));
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    target.getEffectsChain()->getEditFunctions().addEffect (
        target.getEffectsChain()->getEditFunctions().createEffect (gsc::CleanGain::typeUid));
    // This proves there is an undo step beforehand, so the later false results show that the load
    // cleared it.
    ASSERT_TRUE (target.getUndoManager().canUndo());
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (target.getUndoManager().canUndo());
    // Waits up to the limit for undo to become available again. The check after it fails if timers
    // or posted messages brought an undo step back.
    pumpMessagesUntil ([&] { return target.getUndoManager().canUndo(); }, 500);
    EXPECT_FALSE (target.getUndoManager().canUndo()) << "after the message loop ran";
}

// Failed writes and a lost backup: what the child logged, a user's theme in the backup, and
// tmpfs mounts for a full or read-only folder (root only; elsewhere the row is skipped).
struct CapturedLog : juce::Logger
{
    // Installs itself as JUCE's current logger for its lifetime. The destructor sets no logger
    // rather than restoring a previous one, so only one capture should be alive at a time.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // Each message is printed, so a failed child's output shows what was logged, and then kept
        // for `count`.
        std::printf ("log: %s\n", message.toRawUTF8());
        lines.add (message);
    }
    int count (const juce::String& part) const
    {
        // Counts lines that contain `part` anywhere. Checks can therefore match a fragment without
        // spelling out whole messages.
        return (int) std::count_if (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.contains (part); });
    }
    juce::StringArray lines;
};

// A backup carrying a user theme, "Mine", with one colour. The rows with a lost or damaged main
// file check that this theme survives on disk and in memory.
const juce::String userThemeBackupText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings view_mode=\"1\" view_scale=\"1.25\" theme_name=\"Mine\">\n"
    "<RecentPaths/>\n<Colours><Theme theme_name=\"Mine\" cr01=\"ff123456\"/></Colours>\n"
    "<ActiveThemes first=\"Mine\" second=\"Dark\"/>\n</GlobalSettings>\n";

void expectUserTheme (const juce::File& f)
{
    // `BoundedXml` is also used for the checks, so reading a file the product left wrong cannot
    // itself hang or exhaust the test.
    const auto xml = kvb::BoundedXml::parseFile (f);
    ASSERT_NE (xml, nullptr) << f.getFullPathName();
    EXPECT_EQ (xml->getIntAttribute ("view_mode"), 1) << f.getFullPathName();
    const auto* colours = xml->getChildByName ("Colours");
    ASSERT_NE (colours, nullptr);
    const auto* mine = colours->getChildByAttribute ("theme_name", "Mine");
    ASSERT_NE (mine, nullptr) << "the user's theme is still in " << f.getFullPathName();
    EXPECT_EQ (mine->getStringAttribute ("cr01"), "ff123456");
}

void expectUserThemeLoaded (const cmn::SettingsFile& settings)
{
    // Checks the values the loaded settings hold in memory; `expectUserTheme` checks a file on
    // disk.
    EXPECT_EQ ((int) settings.getValue ("view_mode"), 1);
    EXPECT_EQ (settings.getValue ("theme_name").toString(), "Mine");
    EXPECT_EQ (settings.getThemeTree ("Mine")["cr01"].toString(), "ff123456");
}

// The child's lambdas take no home, so they find the config folder through the variable the child
// test set.
juce::File configHomeInChild() { return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})); }

/** A tmpfs on the home's config folder; false (the row then skips) where mounting is refused. */
bool mountConfigTmpfs (const juce::File& home, const char* options)
{
    // The mount covers whatever the folder already holds. The tmpfs rows therefore mount first and
    // plant afterwards, so the files land on the tmpfs.
    const auto folder = home.getChildFile ("config");
    folder.createDirectory();
    // Returns true only when the mount succeeded. The options string sets the size, for example
    // "size=64k".
    if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) == 0)
        return true;
    std::printf ("cannot mount a tmpfs on %s (%s): the row is skipped\n", folder.getFullPathName().toRawUTF8(), std::strerror (errno));
    return false;
}

struct ConfigUnmount
{
    juce::File home;
    // A lazy detach lets the unmount succeed even while something still holds the folder open. A
    // temporary `ConfigUnmount { home }` unmounts at once, at the end of its statement.
    ~ConfigUnmount() { ::umount2 (home.getChildFile ("config").getFullPathName().toRawUTF8(), MNT_DETACH); }
};

/** Fills the file system under `f` up to its last byte. */
void fillUp (const juce::File& f)
{
    // `O_TRUNC` starts the filler file empty. The descriptor is closed whatever the loops find.
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (fd, 0);
    std::vector<char> page (4096, 'f');
    // Whole pages are written until the file system refuses one, then single bytes fill the last
    // partial block. After this, no write can succeed.
    while (::write (fd, page.data(), page.size()) > 0)
    {
    }
    while (::write (fd, page.data(), 1) > 0)
    {
    }
    ::close (fd);
}

void plantUserThemeAndDamagedMain (const juce::File& home)
{
    // The user's theme goes into the backup, and the main file becomes garbage that cannot parse.
    write (settingsBackup (home), userThemeBackupText);
    // The main file is written as raw bytes, so the garbage lands on disk exactly as the later
    // checks expect it.
    settingsFile (home).replaceWithData (garbage, sizeof (garbage) - 1);
}

// `plant` and `afterwards` run in the parent and get the home. `inChild` runs in the child, which
// has already pointed the config and presets folders into that home.
struct Row
{
    const char* name;
    std::function<void (const juce::File& home)> plant;
    std::function<void()> inChild;
    std::function<void (const juce::File& home)> afterwards;
    /** The row's own bound on the child's peak resident memory (kB); 0: the table's. */
    long maxResidentKb = 0;
};

const std::vector<Row>& rows()
{
    // Built once per process, on first use. The parent and the child each build the same table,
    // and the child finds its row by the name the parent passed.
    static const std::vector<Row> table {
        // Host states.
        { "StateNested50000", [] (const juce::File&) {}, [] { setNestedState (50000); }, [] (const juce::File&) {} },
        { "StateNested1000000", [] (const juce::File&) {}, [] { setNestedState (1000000); }, [] (const juce::File&) {} },

        // A user preset nested 200 000 levels beside a good one.
        { "PresetNested200000", [] (const juce::File&) {},
          []
          {
              // The first instance saves a good preset and is destroyed at the end of the inner
              // scope. Only its user folder is kept.
              juce::File userFolder;
              {
                  GrindstoneProcessor first;
                  auto* manager = dynamic_cast<gsc::PresetManager*> (first.getPresetManager());
                  ASSERT_NE (manager, nullptr);
                  ASSERT_TRUE (manager->saveNewPreset ("Good", ""));
                  userFolder = manager->getUserPresetFolder();
              }
              // The hostile preset is written only after the good one is saved, into the same user
              // folder, so both live side by side.
              write (userFolder.getChildFile ("User/Nested.grindstone_preset"), nested (200000, "Preset"));
              GrindstoneProcessor second; // hands the folder to the shared index, read in the background
              // The rescan reads the folder on this thread at once, so a deep recursion in parsing
              // would crash this child now.
              second.getPresetManager()->rescanPresets (userFolder); // and reads it here, now
              const auto& presets = second.getPresetManager()->getPresets();
              EXPECT_TRUE (std::any_of (presets.begin(), presets.end(), [] (const auto& p) { return p.second.name == "Good"; }));
          },
          [] (const juce::File& home)
          {
              const auto files = home.getChildFile ("presets").findChildFiles (juce::File::findFiles, true, "*.grindstone_preset");
              // Two files are expected, one from `saveNewPreset` and one planted. This shows the
              // scan deleted neither of them.
              EXPECT_EQ (files.size(), 2) << "the good preset and the hostile one both stay";
          } },

        // The plug-in's settings file.
        { "SettingsNested10000",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("", nested (10000))); }); },
          [] { loadSettingsInChild(); },
          [] (const juce::File& home)
          {
              // The deepest nesting is 10000 levels, which a bounded reader must refuse. The file
              // must be repaired from the backup.
              expectSettingsRestored (home);
              // Exactly one damaged copy, under the base ".settings_damaged", with no numbered
              // extras.
              EXPECT_EQ (countDamagedCopies (configFolder (home), ".settings_damaged"), 1);
          } },
        { "SettingsNested50000",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("", nested (50000))); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "Settings200MB",
          [] (const juce::File& home)
          {
              // The 200 MiB fill sits inside the theme_name value, so the text is one long
              // attribute rather than many elements.
              plantSettings (home, [] (const juce::File& f)
                             { writeBig (f, "<GlobalSettings theme_name=\"", 200u << 20, "\"><RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>"); });
          },
          [] { loadSettingsInChild(); },
          [] (const juce::File& home)
          {
              expectSettingsRestored (home);
              // 200u << 20 is 209715200 bytes. Head and tail make the copy larger still, so a
              // truncated move aside fails this check.
              EXPECT_GT (configFolder (home).getChildFile (".settings_damaged").getSize(), (juce::int64) (200u << 20))
                  << "the big file is kept aside whole";
          } },
        { "SettingsLinkedToDevZero",
          [] (const juce::File& home)
          { plantSettings (home, [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }); },
          [] { loadSettingsInChild(); },
          [] (const juce::File& home)
          {
              // Neither the link nor /dev/zero can serve as a repair target. Only the backup is
              // checked, and it must be unchanged.
              EXPECT_EQ (settingsBackup (home).loadFileAsString(), goodBackupText);
              EXPECT_EQ (settingsFile (home).getLinkedTarget(), juce::File ("/dev/zero")) << "the link is left alone";
          } },
        { "SettingsFifo",
          [] (const juce::File& home)
          { plantSettings (home, [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }); },
          [] { loadSettingsInChild(); },
          [] (const juce::File& home)
          {
              expectSettingsRestored (home);
              struct stat info {};
              // `lstat` inspects the moved-aside entry itself. It fails if the FIFO was removed
              // instead of moved.
              ASSERT_EQ (::lstat (configFolder (home).getChildFile (".settings_damaged").getFullPathName().toRawUTF8(), &info), 0);
              EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO moved aside";
          } },
        { "SettingsDirectory",
          [] (const juce::File& home)
          {
              // `File::create` makes the missing parent folders, so the main file's name becomes a
              // directory holding one file.
              plantSettings (home, [] (const juce::File& f) { f.getChildFile ("inside.txt").create(); });
          },
          [] { loadSettingsInChild(); },
          [] (const juce::File& home)
          {
              expectSettingsRestored (home);
              // The whole directory was moved aside with its content, not emptied or deleted.
              EXPECT_TRUE (configFolder (home).getChildFile (".settings_damaged/inside.txt").existsAsFile());
          } },
        // Values a window must never get, in a file that parses.
        { "SettingsGlobalScale100",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"100\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsGlobalScale1e9",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"1e9\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsGlobalScale3e38",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"3e38\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsGlobalScale1eMinus30",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"1e-30\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsGlobalScale001",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"0.01\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsGlobalScaleNan",
          [] (const juce::File& home) { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("global_scale=\"nan\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        { "SettingsAbsurdViewSizeAndMode",
          [] (const juce::File& home)
          { plantSettings (home, [] (const juce::File& f) { write (f, settingsText ("view_scale=\"1e9\" view_mode=\"-2147483648\"")); }); },
          [] { loadSettingsInChild(); }, [] (const juce::File& home) { expectSettingsRestored (home); } },
        // Out-of-range values with no backup: the file's own content with its values replaced.
        { "SettingsGlobalScale100NoBackup",
          [] (const juce::File& home) { write (settingsFile (home), settingsText ("global_scale=\"100\" theme_name=\"Dark\"")); },
          [] { loadSettingsInChild (false); },
          [] (const juce::File& home)
          {
              // The row plants no backup. Its absence afterwards shows the bad file was not
              // promoted to backup.
              EXPECT_FALSE (settingsBackup (home).exists()) << "a bad file is never the backup";
              // With no backup to fall back on, the file itself is repaired: the out-of-range key
              // is dropped and the valid theme_name is kept.
              const auto xml = kvb::BoundedXml::parseFile (settingsFile (home));
              ASSERT_NE (xml, nullptr);
              EXPECT_FALSE (xml->hasAttribute ("global_scale"));
              EXPECT_EQ (xml->getStringAttribute ("theme_name"), "Dark");
          } },

        // The standalone's own properties file.
        { "StandaloneGarbage",
          [] (const juce::File& home)
          { plantStandalone (home, [] (const juce::File& f) { f.replaceWithData (garbage, sizeof (garbage) - 1); }); },
          [] { openStandaloneInChild(); },
          [] (const juce::File& home)
          {
              // The first damaged copy takes the base name with no number, so this path reads it
              // directly.
              expectStandaloneMovedAside (home);
              juce::MemoryBlock kept;
              configFolder (home).getChildFile (juce::String (standaloneName) + "_damaged").loadFileAsData (kept);
              // The copy must match the planted bytes exactly, so the move aside did not rewrite
              // or re-encode it.
              EXPECT_EQ (kept, juce::MemoryBlock (garbage, sizeof (garbage) - 1)) << "kept byte for byte";
          } },
        { "StandaloneEmpty", [] (const juce::File& home) { plantStandalone (home, [] (const juce::File& f) { f.create(); }); },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneNested1000000",
          [] (const juce::File& home) { plantStandalone (home, [] (const juce::File& f) { write (f, "<PROPERTIES>" + nested (1000000) + "</PROPERTIES>"); }); },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneNestedValue",
          [] (const juce::File& home)
          {
              // A value that is nested text only once JUCE parses it again on saving (the parser
              // takes '<' inside an attribute value as it stands).
              plantStandalone (home, [] (const juce::File& f)
                               { write (f, "<PROPERTIES><VALUE name=\"x\" val=\"" + nested (100000) + "\"/></PROPERTIES>"); });
          },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneEntityFlood",
          [] (const juce::File& home)
          {
              // 2 MB of escaped markup in one value: JUCE's parser copies the value once per entity.
              plantStandalone (home, [] (const juce::File& f)
                               {
                                   // Escaped in one pass: juce::String::replace copies the text once per hit.
                                   std::string escaped;
                                   // Each level is "<a>" plus "</a>", which escapes to 19 bytes.
                                   // 100000 levels make about 1.9 MB of entities in one attribute
                                   // value.
                                   for (const char c : nested (100000).toStdString())
                                       escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string (1, c);
                                   // The escaped text goes in as an attribute value, so the markup
                                   // becomes real only when a parser decodes the entities.
                                   write (f, "<PROPERTIES><VALUE name=\"x\" val=\"" + juce::String (escaped) + "\"/></PROPERTIES>");
                               });
          },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "Standalone200MB",
          [] (const juce::File& home)
          {
              plantStandalone (home, [] (const juce::File& f)
                               {
                                   // The file is created empty first, so `truncate` has a path to
                                   // extend.
                                   f.create();
                                   // Extending to 200 MiB makes a file that reads as zeros without
                                   // writing 200 MiB to disk.
                                   ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 200 << 20), 0);
                               });
          },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneFifo",
          [] (const juce::File& home)
          { plantStandalone (home, [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }); },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneDirectory",
          [] (const juce::File& home) { plantStandalone (home, [] (const juce::File& f) { f.createDirectory(); }); },
          [] { openStandaloneInChild(); }, [] (const juce::File& home) { expectStandaloneMovedAside (home); } },
        { "StandaloneLinkedToDevZero",
          [] (const juce::File& home)
          { plantStandalone (home, [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }); },
          [] { openStandaloneInChild (false); },
          [] (const juce::File& home) { EXPECT_EQ (standaloneFile (home).getLinkedTarget(), juce::File ("/dev/zero")) << "left alone"; } },
        // A good file with a device setup, reached through a link in the same folder, with window
        // positions nobody could have: the setup is kept, the positions forgotten, the link stays.
        { "StandaloneLinkedDeviceSetup",
          [] (const juce::File& home)
          {
              // The real file sits beside the link. A save must follow the link rather than write
              // a new file in its place.
              plantStandalone (home, [] (const juce::File& f)
                               {
                                   write (f.getSiblingFile ("real.settings"), deviceSetup);
                                   // The link target is relative, so it resolves to real.settings
                                   // inside the same config folder.
                                   ASSERT_EQ (::symlink ("real.settings", f.getFullPathName().toRawUTF8()), 0);
                               });
          },
          []
          {
              auto opened = cmn::StndlPropertiesFile::open (cmn::StndlPluginApp::getPropertiesOptions());
              ASSERT_NE (opened.file, nullptr);
              // Both absurd positions must be gone after opening, while the device setup beside
              // them stays.
              EXPECT_FALSE (opened.file->containsKey ("windowX"));
              EXPECT_FALSE (opened.file->containsKey ("windowY"));
              // The device setup is stored as XML text inside one value, so it is parsed again to
              // read the device name.
              const auto setup = kvb::BoundedXml::parse (opened.file->getValue ("audioSetup"));
              ASSERT_NE (setup, nullptr);
              EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Studio Out");
              EXPECT_TRUE (opened.file->save());
          },
          [] (const juce::File& home)
          {
              // `isSymbolicLink` fails if a save replaced the link with a regular file.
              EXPECT_TRUE (standaloneFile (home).isSymbolicLink()) << "the link is not replaced by a file";
              const auto xml = kvb::BoundedXml::parseFile (configFolder (home).getChildFile ("real.settings"));
              ASSERT_NE (xml, nullptr);
              EXPECT_TRUE (xml->toString().contains ("Studio Out")) << "the device setup is still there";
              // A good file reached through a link must never be taken for damaged, so no copy may
              // exist.
              EXPECT_EQ (countDamagedCopies (configFolder (home), juce::String (standaloneName) + "_damaged"), 0);
          } },

        // Host states whose graph fans out or repeats its connections, and undo after a state load.
        { "GraphLattice40", [] (const juce::File&) {}, [] { loadHostileGraph (textOf (hostileGraphs::lattice (40))); }, [] (const juce::File&) {} },
        { "GraphDoubledChain24", [] (const juce::File&) {}, [] { loadHostileGraph (textOf (hostileGraphs::doubledChain (24))); }, [] (const juce::File&) {} },
        { "GraphFanOutCycle100", [] (const juce::File&) {}, [] { loadHostileGraph (textOf (hostileGraphs::fanOutCycle (100))); }, [] (const juce::File&) {} },
        { "GraphSameConnection10000", [] (const juce::File&) {},
          [] { loadHostileGraph (hostileGraphs::graphText (0, hostileGraphs::repeatedConnectionEdges (10000))); }, [] (const juce::File&) {} },
        { "GraphPairs100000", [] (const juce::File&) {},
          [] { loadHostileGraph (hostileGraphs::graphText (1, hostileGraphs::manyPairsEdges (100000))); }, [] (const juce::File&) {} },
        { "UndoEmptyAfterStateLoad", [] (const juce::File&) {}, [] { undoAfterStateLoad(); }, [] (const juce::File&) {} },
        // Failed writes and the settings backup: full disk, read-only folder, no config folder, long damaged-copy numbers.
        { "SettingsMissingWithGoodBackup", [] (const juce::File& home) { write (settingsBackup (home), userThemeBackupText); },
          []
          {
              // One capture spans all three starts, so the count covers every one of them.
              CapturedLog log;
              // The loader runs several times in one process: each start finds what the last one wrote.
              for (int start = 0; start < 3; ++start)
              {
                  // Each start goes through `getInstance` again, and every start must come up with
                  // the user's theme.
                  auto settings = cmn::SettingsFile::getInstance();
                  expectUserThemeLoaded (*settings);
              }
              // Only the first start finds the main file missing. Later starts find the file that
              // the first one restored.
              EXPECT_EQ (log.count ("the settings file is missing; restored from the backup"), 1);
          },
          [] (const juce::File& home)
          {
              // Afterwards the backup and the restored main file both carry the user's theme.
              expectUserTheme (settingsBackup (home));
              expectUserTheme (settingsFile (home));
          } },
        { "SettingsFullDisk",
          [] (const juce::File& home)
          {
              // Mounting must come before planting; a skip from here returns only from this
              // lambda, and the test then sees the skip.
              if (! mountConfigTmpfs (home, "size=64k"))
                  GTEST_SKIP() << "a full disk needs a tmpfs mount (root)";
              plantUserThemeAndDamagedMain (home);
              // The filler goes on the same 64 KB tmpfs, after the planted files, so only writes
              // by the child fail.
              fillUp (home.getChildFile ("config/filler"));
              // On a fatal failure the test body returns before the child and `afterwards` run.
              // The temporary unmounts right here, since no later step would.
              if (::testing::Test::HasFatalFailure())
                  ConfigUnmount { home };
          },
          []
          {
              CapturedLog log;
              {
                  auto settings = cmn::SettingsFile::getInstance();
                  expectUserThemeLoaded (*settings);
                  // There is no room, so the save must report failure.
                  EXPECT_FALSE (settings->save()) << "a write that failed is no success";
              }
              // There is no room for a damaged copy either, so none must be reported as made.
              EXPECT_EQ (log.count ("kept as"), 0);
              // The count of one rules out a log line for each attempt at writing.
              EXPECT_EQ (log.count ("could not be written"), 1) << "said once, not at every try";
              juce::MemoryBlock main;
              configHomeInChild().getChildFile ("Korvane").getChildFile (settingsName).loadFileAsData (main);
              // The damaged main file is only replaced once a repair has been written, so with no
              // space it must still be there byte for byte.
              EXPECT_EQ (main, juce::MemoryBlock (garbage, sizeof (garbage) - 1)) << "the damaged file stays until its repair is on disk";

              // Space freed: the next start writes the backup's settings, not the defaults.
              ASSERT_TRUE (configHomeInChild().getChildFile ("filler").deleteFile());
              // A new start after the filler is gone must write the backup's values, including the
              // theme, and report a successful save.
              auto settings = cmn::SettingsFile::getInstance();
              expectUserThemeLoaded (*settings);
              EXPECT_TRUE (settings->save());
          },
          [] (const juce::File& home)
          {
              // Declared first, so it is destroyed last. The tmpfs stays mounted for every check
              // below and is unmounted even when a check fails.
              const ConfigUnmount unmount { home };
              EXPECT_EQ (settingsBackup (home).loadFileAsString(), userThemeBackupText) << "the backup is left as it was";
              juce::MemoryBlock kept;
              // The damaged copy made on the second start must hold the planted garbage unchanged.
              configFolder (home).getChildFile (".settings_damaged").loadFileAsData (kept);
              EXPECT_EQ (kept, juce::MemoryBlock (garbage, sizeof (garbage) - 1)) << "the damaged copy is left as it was";
              expectUserTheme (settingsFile (home));
          } },
        { "SettingsReadOnlyFolder",
          [] (const juce::File& home)
          {
              // Root writes through permission bits: a read-only mount stops it too.
              if (! mountConfigTmpfs (home, "size=1m"))
                  GTEST_SKIP() << "a read-only folder that stops root needs a tmpfs mount (root)";
              // The files are planted while the tmpfs is still writable; the remount below then
              // freezes them.
              plantUserThemeAndDamagedMain (home);
              write (standaloneFile (home), deviceSetup);
              const auto folder = home.getChildFile ("config").getFullPathName();
              if (::testing::Test::HasFatalFailure()
                  || ::mount (nullptr, folder.toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
              {
                  // Unmounts immediately, before the failure returns, because the child and
                  // `afterwards` will not run.
                  ConfigUnmount { home };
                  FAIL() << "could not make " << folder << " read-only: " << std::strerror (errno);
              }
          },
          []
          {
              CapturedLog log;
              // Reading still works on a read-only folder. The user's values must come from the
              // backup even though nothing can be written.
              auto settings = cmn::SettingsFile::getInstance();
              expectUserThemeLoaded (*settings);
              EXPECT_FALSE (settings->save());
              EXPECT_EQ (log.count ("could not be written"), 1);
              // The damaged main file cannot be moved, and that must be logged once.
              EXPECT_EQ (log.count ("stays in place"), 1);
              // The standalone must open with its file untouched, and its save must report
              // failure.
              openStandaloneInChild (false);
          },
          [] (const juce::File& home)
          {
              const ConfigUnmount unmount { home };
              // The backup, the damaged main file and the device setup must all be exactly as
              // planted.
              EXPECT_EQ (settingsBackup (home).loadFileAsString(), userThemeBackupText);
              juce::MemoryBlock main;
              settingsFile (home).loadFileAsData (main);
              EXPECT_EQ (main, juce::MemoryBlock (garbage, sizeof (garbage) - 1)) << "what could not be repaired stays";
              EXPECT_EQ (standaloneFile (home).loadFileAsString(), deviceSetup);
          } },
        { "SettingsConfigHomeIsAFile", [] (const juce::File& home) { write (home.getChildFile ("config"), "not a folder"); },
          []
          {
              CapturedLog log;
              auto settings = cmn::SettingsFile::getInstance();
              // Without a usable folder, defaults hold in memory; the default view_mode is 0, and
              // the backup's value is 1.
              EXPECT_EQ (settings->getIntValue ("view_mode"), 0) << "the defaults, in memory";
              EXPECT_FALSE (settings->save());
              // Each of the two problems must be logged exactly once.
              EXPECT_EQ (log.count ("the settings folder cannot be made"), 1);
              EXPECT_EQ (log.count ("could not be written"), 1);
              openStandaloneInChild (false);
          },
          [] (const juce::File& home) { EXPECT_EQ (home.getChildFile ("config").loadFileAsString(), "not a folder"); } },
        { "DamagedCopiesWithLongNumbers",
          [] (const juce::File& home)
          {
              write (settingsBackup (home), goodBackupText);
              // Each base starts with two old numbered copies. One number is 99999999, and the
              // other has 30 digits, more than any 64-bit integer holds.
              for (const auto* suffix : { "_99999999", "_123456789012345678901234567890" })
              {
                  write (configFolder (home).getChildFile (juce::String (".settings_damaged") + suffix), "old");
                  write (configFolder (home).getChildFile (juce::String (standaloneName) + "_damaged" + suffix), "old");
              }
          },
          []
          {
              CapturedLog log;
              const auto folder = configHomeInChild().getChildFile ("Korvane");
              // Each round writes new bad files, then loads the settings and opens the standalone.
              // Eight rounds make eight damaged copies of each kind.
              for (int i = 0; i < 8; ++i)
              {
                  write (folder.getChildFile (settingsName), "bad settings " + juce::String (i));
                  write (folder.getChildFile (standaloneName), "bad properties " + juce::String (i));
                  // Every round must still come up with the backup's view_mode, not the defaults.
                  EXPECT_EQ (cmn::SettingsFile::getInstance()->getIntValue ("view_mode"), 1);
                  openStandaloneInChild();
              }
              // The settings loader must log one move aside per round.
              EXPECT_EQ (log.count ("damaged settings file kept as"), 8);
          },
          [] (const juce::File& home)
          {
              EXPECT_EQ (settingsBackup (home).loadFileAsString(), goodBackupText);
              for (const auto& base : { juce::String (".settings_damaged"), juce::String (standaloneName) + "_damaged" })
              {
                  // Two copies were planted and eight were made, yet five are expected, so some of
                  // the copies must be removed along the way.
                  EXPECT_EQ (countDamagedCopies (configFolder (home), base), 5) << base;
                  juce::StringArray kept;
                  // The wildcard also matches copies whose suffix is not a number.
                  // `countDamagedCopies` skips those, but this check reads them too.
                  for (const auto& e : juce::RangedDirectoryIterator (configFolder (home), false, base + "*"))
                      kept.add (e.getFile().loadFileAsString());
                  // The settings base starts with ".", and the standalone base does not. The check
                  // looks for the last round's content among the kept copies.
                  EXPECT_TRUE (kept.contains (base.startsWith (".") ? "bad settings 7" : "bad properties 7")) << "the newest copy is kept";
              }
          } },

        // User presets: 40 files of 16 KB whose graphs inflate to 15 MB of text each, beside a good one.
        { "PresetsInflating40",
          [] (const juce::File& home)
          {
              // A bare folder is planted. The good preset is saved later by the child.
              const auto folder = home.getChildFile ("presets/User");
              ASSERT_TRUE (folder.createDirectory());
              for (int i = 0; i < 40; ++i)
              {
                  // One block whose name is 15 MB long.
                  const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset uid=\"\" name=\"Bomb " + juce::String (i)
                                            + "\" plugin=\"Korvane-Grindstone\" vendor=\"User\" category=\"\" version=\"1.0.0\">\r\n"
                                              "  <effect_chain state_version=\"1.0.0\">\r\n    <effect uid=\"x\" inst=\"1\" name=\"";
                  // The tail closes the name attribute and the document, so the inflated text is
                  // well formed apart from its size.
                  const juce::String tail = "\"/>\r\n  </effect_chain>\r\n  <extra_info/>\r\n</Preset>\r\n";
                  const size_t textBytes = 15u << 20;
                  // The fill is what remains of 15 MiB after head and tail. The length written
                  // into the blob header is then the exact uncompressed size.
                  const auto fill = textBytes - (size_t) head.getNumBytesAsUTF8() - (size_t) tail.getNumBytesAsUTF8();

                  juce::MemoryBlock blob;
                  {
                      juce::MemoryOutputStream out (blob, false);
                      out.write (kvb::presetBlob::magic, sizeof (kvb::presetBlob::magic));
                      out.writeShort (1);
                      // The header declares the full 15 MiB, so a reader that trusts it would
                      // reserve that much for each file.
                      out.writeInt ((int) textBytes);
                      juce::GZIPCompressorOutputStream zip (out, 9, 15);
                      zip << head;
                      const std::vector<char> chunk (1 << 20, 'x');
                      for (size_t done = 0; done < fill; done += chunk.size())
                          zip.write (chunk.data(), juce::jmin (chunk.size(), fill - done));
                      zip << tail;
                      zip.flush();
                  }
                  // A run of one repeated byte compresses to a tiny file, so every bomb stays
                  // under 20 KB on disk.
                  ASSERT_LT (blob.getSize(), 20u * 1024);
                  ASSERT_TRUE (folder.getChildFile ("Bomb " + juce::String (i) + ".grindstone_preset").replaceWithData (blob.getData(), blob.getSize()));
              }
          },
          []
          {
              // The first instance saves a good preset; the second has the folder read on the
              // index's thread, as a host's next instance does, and loads the good preset.
              GrindstoneProcessor first;
              auto* manager = dynamic_cast<gsc::PresetManager*> (first.getPresetManager());
              ASSERT_NE (manager, nullptr);
              ASSERT_TRUE (manager->saveNewPreset ("Good", ""));
              // The count after saving "Good" is the number the second instance must reach and not
              // exceed.
              const auto listed = manager->getNumPresets();

              GrindstoneProcessor second;
              auto& listing = *second.getPresetManager();
              // Waits up to the limit for the background index to list what the first instance
              // listed.
              pumpMessagesUntil ([&] { return listing.getNumPresets() >= listed; }, 20000);
              // One more second of pumping, so that bombs listed late would show up in the check
              // below.
              pumpMessagesUntil ([] { return false; }, 1000);
              EXPECT_EQ (listing.getNumPresets(), listed);
              for (int p = 0; p < listing.getNumPresets(); ++p)
                  EXPECT_FALSE (listing.getPresetAt (p)->name.startsWith ("Bomb")) << "an inflating preset is listed";
              for (int p = 0; p < listing.getNumPresets(); ++p)
                  if (listing.getPresetAt (p)->name == "Good")
                      listing.loadPresetAt (p);
              ASSERT_NE (listing.getCurrentPreset(), nullptr);
              EXPECT_EQ (listing.getCurrentPreset()->name, "Good");
          },
          [] (const juce::File& home)
          {
              const auto files = home.getChildFile ("presets").findChildFiles (juce::File::findFiles, true, "*.grindstone_preset");
              // 40 bombs plus the good preset make 41, so the scan deleted none of them.
              EXPECT_EQ (files.size(), 41) << "every file stays";
          },
          underAsan ? 400'000L : 250'000L },
    };
    return table;
}

const Row* findRow (const juce::String& name)
{
    // Returns null when no row has the name. Both the parent and the child assert on that.
    return selfChild::findRow (rows(), name);
}

/** This test binary again, running only the child test for `row` with `home` as its home. */
selfChild::Outcome runInChild (const juce::String& row, const juce::File& home)
{
    // The child reads the row and home from these two variables. The other argument names the
    // prefix of the variables being set.
    const auto env = selfChild::environment ({ "KG_HOSTILE_" }, { "KG_HOSTILE_ROW=" + row.toStdString(),
                                                                 "KG_HOSTILE_HOME=" + home.getFullPathName().toStdString() });
    selfChild::Options options;
    // The sanitizer reserves terabytes of address space; elsewhere a hard cap.
    if (! underAsan)
        options.addressSpaceCap = 3ul << 30;
    // The filter selects only the child test, and the second flag lets gtest run it even though
    // its name is disabled.
    const auto pid = selfChild::start ({ "--gtest_filter=HostileFilesChild.DISABLED_Row", "--gtest_also_run_disabled_tests" }, env, options);
    return selfChild::wait (pid, childSeconds);
}

class HostileFilesTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostileFilesTest, NoCrashNoHangBoundedMemoryAndTheGoodDataStays)
{
    // `GetParam` is one of the names `rowNames` produced from the same table, so the lookup should
    // succeed.
    const auto* row = findRow (GetParam());
    ASSERT_NE (row, nullptr);
    TempFolder home;
    row->plant (home.folder);
    // ASSERTs inside `plant` leave only the helper they are in. Their fatal failures are caught
    // here, before a child is started on a broken home.
    ASSERT_FALSE (::testing::Test::HasFatalFailure());
    // A tmpfs row that cannot mount skips inside `plant`, and the test then ends without starting
    // a child.
    if (::testing::Test::IsSkipped())
        return;

    const auto outcome = runInChild (row->name, home.folder);
    // The time and peak memory are printed for every row, passed or not.
    std::printf ("%s: %.2f s, peak %ld MB\n", row->name, outcome.seconds, outcome.maxResidentKb / 1024);
    EXPECT_FALSE (outcome.timedOut) << "hung: killed after " << childSeconds << " s";
    // A child killed by a signal, such as a crash or the address-space cap, reports the signal
    // number here.
    EXPECT_TRUE (WIFEXITED (outcome.status)) << "died of signal " << (WIFSIGNALED (outcome.status) ? WTERMSIG (outcome.status) : 0);
    // An exit code other than 0 means a check inside the child failed; -1 stands for no exit at
    // all.
    EXPECT_EQ (WIFEXITED (outcome.status) ? WEXITSTATUS (outcome.status) : -1, 0) << "the row's checks in the child failed";
    // A row's own bound, when it sets one, replaces the table's.
    EXPECT_LT (outcome.maxResidentKb, row->maxResidentKb > 0 ? row->maxResidentKb : maxResidentKb);

    // Runs even when the child failed, so the state of the disk is reported as well.
    row->afterwards (home.folder);
}

// Each test is named after its row. Row names must therefore stay valid gtest names, made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P (Rows, HostileFilesTest, ::testing::ValuesIn (selfChild::rowNames (rows())),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

// What a row does, in its own process: run only by HostileFilesTest through runInChild.
TEST (HostileFilesChild, DISABLED_Row)
{
    // Both variables come from `runInChild`. Run directly, the row name is empty and the assertion
    // below stops the test.
    const auto name = juce::SystemStats::getEnvironmentVariable ("KG_HOSTILE_ROW", {});
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("KG_HOSTILE_HOME", {}));
    const auto* row = findRow (name);
    ASSERT_NE (row, nullptr) << "run by HostileFilesTest only";
    // This must happen before anything touches the settings, so that the config folder the product
    // uses lies inside the row's home.
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    // The presets root moves into the home too, so preset rows read and write only planted
    // folders.
    cmn::overridePresetsRootFolder (home.getChildFile ("presets"));
    // Runs the row's checks; any failure gives this process a nonzero exit code, which the parent
    // reports.
    row->inChild();
}
} // namespace
