#pragma once

#include "framework/core/WeakSingletonHolder.h"
#include "plugin_base/dsp/Signal.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cmn
{
/** Where a per-user settings file of this product lives: the product title with the characters
    file systems or shells treat specially removed and blanks made "_", then `suffix`, with
    `extension` (a leading "." added when missing), in the maker's folder "Korvane". */
juce::PropertiesFile::Options createSettingsFileOptions (const juce::String& suffix, const juce::String& extension);

/** The file those options name: <XDG config home>/<folder>/<application name><suffix>.
    (JUCE's own resolution puts the folder straight into the home folder on Linux.) */
juce::File getSettingsFilePath (const juce::PropertiesFile::Options& options);

/** Replaces `target` with `bytes` through a hidden temporary file beside it. The target is
    replaced only when there is something to write and every byte reached the temporary file
    and was flushed; otherwise it stays as it was and the temporary file is deleted.

    `openStream` opens the temporary file for writing; the default is a juce::FileOutputStream.
    Returns true when the target was replaced; otherwise `whyNot`, when given, says why. */
bool replaceFileContent (const juce::File& target,
                         const juce::MemoryBlock& bytes,
                         const std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>& openStream = {},
                         juce::String* whyNot = nullptr);

/** Moves a file that could not be used out of the way as `firstName` when no such copy exists,
    else as `firstName` + "_" + one past the highest number there (a rename, whatever stands
    there: a folder, FIFO or device node too), then deletes the oldest copies beyond `keep`:
    every copy counts, whatever the length of its number, and the one just made is always kept.
    With `keepOriginal` the copy is a hard link instead, and `damaged` stays where it is (a
    folder, or a file system without hard links, makes none).
    Returns the copy, or juce::File() when the move failed. */
juce::File moveAsideAsDamaged (const juce::File& damaged, const juce::File& firstName, int keep, bool keepOriginal = false);

/** The per-user settings of the process: a "GlobalSettings" value tree loaded from one XML file
    and saved on the message thread after every change, at most once per message-loop turn.

    Loading is defensive. The file is read only when it is a regular file of at most
    kvb::BoundedXml::maxFileSize bytes, nested at most a few levels (kvb::BoundedXml). A file
    that cannot be read, does not parse, whose elements are not "RecentPaths", "Colours",
    "ActiveThemes" in that order ("AdvState" may stand among them), or whose values are out of
    their range (sanitiseValues) is repaired in memory: from its "_bak" copy when that passes
    the same checks, else from the file's own content with the bad values replaced, else from
    defaults. The repair is written to a temporary file beside it; once that is on disk, the
    damaged file is kept as ".settings_damaged" (then "_1", "_2", ...; the newest five are
    kept) through a hard link, and the repair renamed over it, so that the user's file is in
    place at every instant (where the file system makes no hard links, it is renamed aside just
    before). A repair that cannot be written leaves the damaged file where it is and runs from
    memory; the next save or load repairs it again. A missing file is replaced by a good "_bak" copy too, else by the newest damaged
    copy with its bad values replaced (what a repair cut short leaves), else by defaults.
    Only a file read from disk that passed every check, and is not the defaults this process
    wrote itself, is copied to "_bak"; a file that could not be kept as a damaged copy is
    never overwritten.

    Several processes share the file (a standalone beside a DAW, a host's plug-in scan). A load
    only reads, unless it repaired the file: then it writes the repair, and only that. A save
    writes what this process changed since it last read or wrote the file (keys of the root,
    of "RecentPaths" and "ActiveThemes", attributes of each theme, themes added or removed)
    onto the file as it is on disk now, and leaves everything else as the other processes
    wrote it; a file gone since is written whole. A repair and a save hold an advisory lock on
    the lock file beside the settings file (".lock" appended) over the read they build on and
    the write, waiting for it at most lockWaitMs; a save that could not have it is tried again
    a little later, and so is the write of a load's repair (the load uses the repair from
    memory meanwhile). The file is replaced by renaming a temporary file beside it,
    so that no reader ever sees half a file.

    A write that fails (a full disk, a read-only folder, a config home that is no folder) is
    logged and reported by save(); the settings live on in memory and the files on disk stay
    as they are.

    A settings file that is a symbolic link is read through the link, and written back into
    its target only when that is a regular file in the same folder; otherwise it is left as it
    is and the settings are not written (getLoadReport says so).

    The tree has no lock: it is used on the message thread, and once by the constructor on
    whichever thread first asks for the instance.
*/
class SettingsFile : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A property of the root or of an element below it changed. */
        virtual void settingChanged (const juce::String& key, const juce::var& newValue) = 0;
        /** reloadFromDisk replaced the tree. */
        virtual void settingsReloaded() {}
    };

    SettingsFile();
    ~SettingsFile() override;

    /** The process-wide instance, created (and loaded) on first use from any thread; it lives
        while a caller keeps the pointer and is loaded again from disk after the last let go. */
    static std::shared_ptr<SettingsFile> getInstance();
    static std::shared_ptr<SettingsFile> getSharedInstance (WeakSingletonHolder<SettingsFile>& holder);

    /** The settings file's location. */
    static juce::File getSettingsFileLocation();

    /** The check a file must pass to be loaded: root "GlobalSettings", and exactly the expected
        children in order, "AdvState" elements aside. */
    static bool isValidSettingsXml (const juce::XmlElement* xml, const juce::StringArray& expectedChildren);

    /** Puts every root key with a range or a set of values ("view_mode", "view_scale",
        "global_scale", the flags) back to its default (or removes it, when it has none) when
        its value is outside; empty text is left for the defaults. Returns the keys replaced. */
    static juce::StringArray sanitiseValues (juce::ValueTree& root);

    /** What the load found wrong with the files and did about it, and the first of any run of
        failed writes since; empty after a clean load. Each line is also logged. */
    const juce::StringArray& getLoadReport() const noexcept { return loadReport; }

    /** Reads the file (done by the constructor; later calls do nothing). */
    void load();
    /** Writes this process's changes onto the file on disk now (nothing when there are none
        and the file is there).
        A failed write keeps the file on disk as it was, is logged (once per run of failures)
        and returns false; so does a lock that another process held too long. */
    bool save();

    /** How long a load or a save waits for another process's lock on the file. */
    static constexpr int lockWaitMs = 500;

    /** Opens, when set, the temporary file each write of the settings or their backup goes
        through, in place of a juce::FileOutputStream: tests make those writes fail with it. */
    static std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> temporaryStreamHook;

    /** Replaces the tree's content with the file on disk, unless this process changed the
        settings since the last reload request: then the file is this process's own. */
    void reloadFromDisk();

    juce::var getValue (const juce::String& key) const;
    void setValue (const juce::String& key, const juce::var& value);
    /** Empty text when absent. */
    juce::String getString (const juce::String& key);
    /** False when absent. */
    bool getBool (const juce::String& key);
    /** 0 when absent. */
    int getIntValue (const juce::String& key);
    float getFloatValue (const juce::String& key, float defaultValue);
    double getDoubleValue (const juce::String& key, double defaultValue);

    /** Sets each key the root lacks; a present key keeps its value, even empty text. */
    void addMissingDefaults (const std::vector<std::pair<juce::String, juce::var>>& defaults);

    /** Remembers the folder last used for a file-chooser purpose; an empty purpose is ignored. */
    void setRecentPath (const juce::String& purpose, const juce::String& folder);

    /** The "Colours" element: one "Theme" element per theme. */
    juce::ValueTree getColoursTree() const;
    /** The "ActiveThemes" element: "first" and "second" name the themes offered. */
    juce::ValueTree getActiveThemesTree() const;
    /** The theme whose "theme_name" is exactly `name`; an invalid tree when there is none. */
    juce::ValueTree getThemeTree (const juce::String& name) const;

    /** "native_window" of the shared instance. */
    static bool isNativeWindow();

    /** The settings tree. Changes made to it directly (without undo) notify and save like any other. */
    juce::ValueTree& getTree() noexcept { return tree; }

    /** Adds a listener once. Adding and removing take the listener lock; notifications run
        without it, on the thread that changed the setting. */
    void addListener (Listener* listener);
    /** Also from inside a notification, the listener's own included. */
    void removeListener (Listener* listener);

    /** Calls `function` with the key of every property change, after the listeners, on the
        thread that made the change. The link ends when `subscriber` is destroyed. The function
        hears every key: `key` only files the link. */
    kvb::Connection subscribe (const juce::String& key,
                               kvb::Trackable& subscriber,
                               std::function<void (const juce::String&)> function);

private:
    struct AsyncSettingsSaver : juce::AsyncUpdater
    {
        explicit AsyncSettingsSaver (SettingsFile& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.save(); }
        SettingsFile& owner;
    };

    /** Tries a save again once the lock another process held may be free. */
    struct LockRetry : juce::Timer
    {
        explicit LockRetry (SettingsFile& o) : owner (o) {}
        void timerCallback() override
        {
            stopTimer();
            owner.save();
        }
        SettingsFile& owner;
    };

    void initThemes();
    /** Keeps the damaged file that stands at writeTarget as a damaged copy: a hard link when the
        file system makes one (the file stays in place), else the file renamed aside. */
    juce::File keepDamagedCopy (bool& movedAside);
    /** Replaces the file with `xml`; the lock is held when `locked` (then the temporary file
        has a fixed name). With `damaged`, the file there is kept as a damaged copy once the
        temporary file is written, and never replaced when it cannot be. */
    bool writeWhole (const juce::XmlElement& xml, bool locked, bool damaged);
    void report (const juce::String& message);
    void noteChange();
    /** Marks a property changed by this process, so that the next save writes it. */
    void markChanged (const juce::ValueTree& changedTree, const juce::Identifier& property);

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { noteChange(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { noteChange(); }

    juce::CriticalSection listenerLock;
    juce::ListenerList<Listener> listeners;
    juce::File file;
    /** Where saves go: the file, the regular file a link of it names in the same folder, or
        nothing (a link to anything else is left alone). */
    juce::File writeTarget;
    juce::StringArray loadReport;
    juce::ValueTree tree { "GlobalSettings" };
    /** A copy of the tree as it last agreed with the file (read, written, or repaired in
        memory): what differs from it is this process's to save. */
    juce::ValueTree base;
    /** Set while the file on disk still waits for the repair this process holds in memory (its
        write failed, or another process held the lock): the next save writes it. */
    bool repairPending = false;
    bool loaded = false;
    /** Set by every change outside a reload, cleared by a reload request. */
    bool changed = false;
    /** Set while reloadFromDisk replaces the tree: those changes come from the file. */
    bool reloading = false;
    /** Set by a load that found nothing usable, cleared by any change: what save() writes then
        is no user's data and never becomes the backup. */
    bool holdsOnlyDefaults = false;
    /** Set by a failed write, cleared by the next one that succeeds. */
    bool writeFailing = false;
    /** Set by the destructor: its save sets no retry. */
    bool closing = false;
    AsyncSettingsSaver saver { *this };
    LockRetry lockRetry { *this };
    kvb::Signal<void (const juce::String&)> changedSignal;
    std::unordered_map<juce::String, std::vector<std::pair<kvb::Trackable*, kvb::Connection>>> subscriptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace cmn
