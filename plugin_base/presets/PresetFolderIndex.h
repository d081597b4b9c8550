#pragma once

#include "plugin_base/presets/Preset.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kvb
{

/** The preset files below user folders, read once per process and shared by every preset
    manager of it, so that a host creating many instances pays for reading a large folder once,
    and never on the thread that creates an instance.

    A scan lists the folder within bounds (at most maxPresetFiles preset files and maxEntries
    directory entries in all, folders at most maxDepth levels down, links followed without
    cycles, files above Preset::maxFileSize not opened) and reads only the files that are new or
    changed (size, modification time or inode: saves replace files) since the last scan of that
    folder. A listing cut short by the file or entry bound is marked truncated and reported once
    in the log. Clients hear of every new result on the message thread. Scans and lookups: any
    thread; scans never wait for one another, and a result never replaces a later one.

    Files this process saves or deletes are noted at once (noteSaved, noteRemoved) without a
    listing, so that a save shows while a scan is under way; a scan that had started before the
    note gets the note laid over its result when it ends.

    Shutting down (close, the destructor) never kills the scanning thread and never waits for
    storage. A network folder may leave the thread inside one stat() for minutes, so the thread
    owns everything it touches (the caches, the queue and the flags live in a block it shares
    with the index, not in the index's members); it looks at the closing flag after every
    directory entry and leaves at once when it can. close() waits a moment for that; a thread
    still held by a system call after it is left to end on its own: once closed it touches
    nothing but that shared block, reports nothing and reads no more files, and the module it
    runs in is pinned in memory first (it is opened again with RTLD_NODELETE), so that neither
    a host's unload nor the process's exit pulls its code or data from under it. */
class PresetFolderIndex : private juce::AsyncUpdater,
                          public juce::DeletedAtShutdown
{
public:
    static constexpr int maxPresetFiles = 10000;
    static constexpr int maxEntries = 100000;
    static constexpr int maxDepth = 8;

    /** One scan's result: the valid presets read, in path order, as listed records (their
        graphs stay in their files, Preset::dropContent). */
    struct Snapshot
    {
        juce::File folder;
        juce::String extension;
        std::vector<std::shared_ptr<const Preset>> presets;
        bool truncated = false;
        juce::uint64 generation = 0;
    };

    /** Told of each new result on the message thread. */
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void presetFolderScanned (const std::shared_ptr<const Snapshot>& snapshot) = 0;
        /** A scan of the folder ended, and none is queued or under way now: its last result
            (find) is what the folder held, whether or not that result was new. Comes after
            the result's presetFolderScanned. */
        virtual void presetFolderSettled (const juce::File& folder, const juce::String& extension)
        {
            juce::ignoreUnused (folder, extension);
        }
    };

    PresetFolderIndex();
    ~PresetFolderIndex() override;

    /** Scans now on the calling thread (only changed files are read) and returns the result.
        A scan of the folder still queued for the index's thread is dropped: this one lists the
        folder later than it would have. One under way is waited out until it has run
        slowScanMs, so that every file is not read a second time beside it; one that runs longer
        is left to finish (its result reaches the clients), the queued one stays queued, and the
        last result is returned. */
    std::shared_ptr<const Snapshot> scan (const juce::File& folder, const juce::String& extension);
    /** Queues a scan for the index's own thread; clients hear of the result, then that the
        folder settled. False when nothing was queued (no folder, closed, no thread to be had):
        nothing will be heard of it. */
    bool scanInBackground (const juce::File& folder, const juce::String& extension);
    /** Whether a scan of the folder is queued or under way. */
    bool isScanning (const juce::File& folder, const juce::String& extension) const;
    /** The last result for the folder, or none before its first scan. */
    std::shared_ptr<const Snapshot> find (const juce::File& folder, const juce::String& extension) const;

    /** A file of the folder this process wrote (with the preset written) or deleted (none). */
    struct Change
    {
        juce::File file;
        const Preset* preset = nullptr;
    };
    /** Files of the folder this process just wrote or deleted, listed at once without a listing
        of the folder: returns the new result (also announced to the clients), in which a written
        file's preset (its content dropped) replaces any earlier record of that file and a
        deleted file is gone. Never waits for a scan; a scan under way keeps the notes. */
    std::shared_ptr<const Snapshot> noteChanges (const juce::File& folder, const juce::String& extension,
                                                 const std::vector<Change>& changes);
    std::shared_ptr<const Snapshot> noteSaved (const juce::File& folder, const juce::String& extension,
                                               const juce::File& file, const Preset& preset);
    std::shared_ptr<const Snapshot> noteRemoved (const juce::File& folder, const juce::String& extension,
                                                 const juce::File& file);

    /** Whether reading the folder takes long here (slow or hung storage): a scan of it has run
        for slowScanMs or more, or the last one took that long. A message-thread caller then
        leaves the reading to the index's thread. */
    bool readsSlowly (const juce::File& folder, const juce::String& extension) const;
    static constexpr int slowScanMs = 250;

    /** Stops scanning for good: a walk under way stops at its next entry, nothing more is
        scanned or reported. Waits a moment (at most closeWaitMs) for the scanning thread to
        leave, never longer: one that a system call holds is left to end on its own (see the
        class comment). Any thread; more than once is fine. */
    void close();
    static constexpr int closeWaitMs = 300;
    /** Whether close() left a scanning thread inside a system call (tests). */
    bool leftScanRunning() const noexcept;

    /** Message thread (or before any scan can report). */
    void addClient (Client* c);
    void removeClient (Client* c);

    /** The regular files named "*<extension>" below a folder within the bounds above, in path
        order (every regular file for an empty extension). */
    static juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& extension);

    /** Forgets every result (tests). */
    void clear();
    /** Whether a scan is queued or under way (tests and benchmarks, to start from rest). */
    bool isBusy() const;

    JUCE_DECLARE_SINGLETON (PresetFolderIndex, false)

private:
    /** The caches, the queue and the flags: shared by the index and its scanning thread. */
    struct Shared;

    void handleAsyncUpdate() override;

    std::shared_ptr<Shared> shared;
    juce::Array<Client*> clients;  // under the shared block's lock
    std::recursive_mutex delivering;         // held while clients are told, so close() can wait that out
    bool leftRunning = false;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderIndex)
};

} // namespace kvb
