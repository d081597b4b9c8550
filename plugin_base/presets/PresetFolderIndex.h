#pragma once

#include "plugin_base/presets/Preset.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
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
    thread. */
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
    };

    PresetFolderIndex();
    ~PresetFolderIndex() override;

    /** Scans now on the calling thread (only changed files are read) and returns the result. */
    std::shared_ptr<const Snapshot> scan (const juce::File& folder, const juce::String& extension);
    /** Queues a scan for the index's own thread; clients hear of the result. */
    void scanInBackground (const juce::File& folder, const juce::String& extension);
    /** The last result for the folder, or none before its first scan. */
    std::shared_ptr<const Snapshot> find (const juce::File& folder, const juce::String& extension) const;

    /** Message thread (or before any scan can report). */
    void addClient (Client* c);
    void removeClient (Client* c);

    /** The regular files named "*<extension>" below a folder within the bounds above, in path
        order (every regular file for an empty extension). */
    static juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& extension);

    /** Forgets every result (tests). */
    void clear();

    JUCE_DECLARE_SINGLETON (PresetFolderIndex, false)

private:
    struct FileRecord
    {
        juce::int64 size = 0, modified = 0, inode = 0;
        std::shared_ptr<const Preset> preset;
    };
    struct FolderCache
    {
        std::map<juce::String, FileRecord> files;
        std::shared_ptr<const Snapshot> last;
    };
    class Worker;

    static juce::String keyOf (const juce::File& folder, const juce::String& extension);
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;      // the caches and the results
    juce::CriticalSection scanLock;  // one scan at a time, so two never read the same files
    std::map<juce::String, FolderCache> caches;
    juce::uint64 nextGeneration = 1;
    juce::Array<Client*> clients;
    std::vector<std::shared_ptr<const Snapshot>> toAnnounce;
    std::unique_ptr<Worker> worker;
    std::atomic<bool> closing { false };

    JUCE_DECLARE_NON_COPYABLE (PresetFolderIndex)
};

} // namespace kvb
