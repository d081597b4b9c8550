#include "plugin_base/presets/PresetFolderIndex.h"
#include "plugin_base/threads/ModulePin.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace kvb
{

namespace
{
/** Paths in the order of their bytes. JUCE compares text by its characters, and a name in
    Latin-1 ("D\xE0") has the characters of its UTF-8 spelling, though it names another file. */
struct ByteOrder
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

struct Listed
{
    juce::String path;
    juce::int64 size = 0, modified = 0, inode = 0;
};

/** The preset files below `folder` within the index's bounds, in path order. False when a
    bound cut the listing short, or when `stop` was set: it is looked at after every entry and
    every stat(), so a walk of a slow folder ends within one entry's time of being asked to. */
bool listPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<Listed>& out,
                      const std::atomic<bool>& stop)
{
    namespace fs = std::filesystem;
    out.clear();
    const auto suffix = extension.toStdString();
    bool complete = true;
    int entries = 0;

    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::pair<fs::path, int>> pending { { fs::path (folder.getFullPathName().toStdString()), 0 } };

    while (! pending.empty() && complete)
    {
        const auto [dir, depth] = pending.back();
        pending.pop_back();

        // A linked folder is followed once: a link back up the tree must not loop.
        struct stat st {};
        const bool statted = ::stat (dir.c_str(), &st) == 0;
        if (stop)
            return false;
        if (! statted || ! S_ISDIR (st.st_mode) || ! visited.insert ({ st.st_dev, st.st_ino }).second)
            continue;

        std::error_code ec;
        for (fs::directory_iterator it (dir, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end;
             it.increment (ec))
        {
            if (stop)
                return false;
            if (++entries > PresetFolderIndex::maxEntries)
            {
                complete = false;
                break;
            }

            std::error_code entryError;
            const auto status = it->status (entryError); // follows links
            if (stop)
                return false;
            if (entryError)
                continue;

            if (fs::is_directory (status))
            {
                if (depth + 1 <= PresetFolderIndex::maxDepth)
                    pending.emplace_back (it->path(), depth + 1);
                continue;
            }

            const auto name = it->path().filename().string();
            // Devices, pipes and sockets named as presets are never opened.
            if (! fs::is_regular_file (status) || name.size() < suffix.size()
                || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;

            if ((int) out.size() >= PresetFolderIndex::maxPresetFiles)
            {
                complete = false;
                break;
            }

            struct stat fileStat {};
            const bool fileStatted = ::stat (it->path().c_str(), &fileStat) == 0;
            if (stop)
                return false;
            if (! fileStatted)
                continue;
            out.push_back ({ juce::String (juce::CharPointer_UTF8 (it->path().c_str())), (juce::int64) fileStat.st_size,
                             (juce::int64) fileStat.st_mtim.tv_sec * 1000000000 + fileStat.st_mtim.tv_nsec,
                             (juce::int64) fileStat.st_ino });
        }
    }

    std::sort (out.begin(), out.end(), [] (const Listed& a, const Listed& b) { return ByteOrder() (a.path, b.path); });
    return complete;
}

juce::String keyOf (const juce::File& folder, const juce::String& extension)
{
    return folder.getFullPathName() + "\n" + extension;
}
} // namespace

//==============================================================================
struct PresetFolderIndex::Shared
{
    struct FileRecord
    {
        juce::int64 size = -1, modified = 0, inode = 0; // size -1: read again at the next scan
        std::shared_ptr<const Preset> preset;
    };
    /** A file this process wrote or deleted, with the number of scans started before it. */
    struct Note
    {
        juce::uint64 scansBefore = 0;
        juce::String path;
        std::shared_ptr<const Preset> preset; // none: deleted
    };
    struct FolderCache
    {
        std::map<juce::String, FileRecord, ByteOrder> files;
        std::shared_ptr<const Snapshot> last;
        juce::uint64 installedScan = 0;
        std::vector<Note> notes;
        juce::uint32 lastScanMs = 0;
        int running = 0;              // scans of this folder under way
        juce::uint32 runningSince = 0; // when the first of them began
    };

    juce::CriticalSection lock; // everything below but the queue
    std::map<juce::String, FolderCache, ByteOrder> caches;
    juce::uint64 nextGeneration = 1, scansStarted = 0, clearedAt = 0;
    std::vector<std::shared_ptr<const Snapshot>> toAnnounce;
    std::vector<std::pair<juce::File, juce::String>> endedScans; // folders whose scan ended, to be told
    PresetFolderIndex* owner = nullptr; // told of new results; none once closed
    std::atomic<bool> closing { false };

    std::mutex queueLock; // the queue and the thread's state
    std::condition_variable wake, finished, scanEnded;
    std::deque<std::pair<juce::File, juce::String>> jobs;
    bool threadRunning = false;

    std::shared_ptr<const Snapshot> lastOf (const juce::String& key) const
    {
        const juce::ScopedLock sl (lock);
        const auto it = caches.find (key);
        return it != caches.end() ? it->second.last : nullptr;
    }

    /** Under the lock: the cache's files as a result; a new one (announced) only when it lists
        other presets than the last one. */
    std::shared_ptr<const Snapshot> publish (FolderCache& cache, const juce::File& folder, const juce::String& extension,
                                             bool truncated)
    {
        std::vector<std::shared_ptr<const Preset>> presets;
        for (const auto& [path, record] : cache.files) // path order
            if (record.preset != nullptr)
                presets.push_back (record.preset);

        if (cache.last != nullptr && cache.last->truncated == truncated && cache.last->presets == presets)
            return cache.last;

        auto snapshot = std::make_shared<Snapshot>();
        snapshot->folder = folder;
        snapshot->extension = extension;
        snapshot->truncated = truncated;
        snapshot->generation = nextGeneration++;
        snapshot->presets = std::move (presets);
        cache.last = snapshot;
        if (owner != nullptr)
        {
            toAnnounce.push_back (snapshot);
            owner->triggerAsyncUpdate();
        }
        return snapshot;
    }

    std::shared_ptr<const Snapshot> lastOrEmpty (const juce::String& key) const
    {
        auto last = lastOf (key);
        return last != nullptr ? last : std::make_shared<const Snapshot>();
    }

    /** Under the queue's lock and the lock: a scan of the folder is under way from now. Taken
        together with the job off the queue, so that a waiter never sees a scan neither queued
        nor under way while it is about to begin. */
    juce::uint64 beginScan (const juce::String& key, juce::uint32 began)
    {
        auto& cache = caches[key];
        if (cache.running++ == 0)
            cache.runningSince = began;
        return ++scansStarted;
    }

    /** A scan on demand. */
    std::shared_ptr<const Snapshot> scan (const juce::File& folder, const juce::String& extension)
    {
        const auto key = keyOf (folder, extension);
        if (closing)
            return lastOrEmpty (key);

        juce::uint32 began = 0;
        juce::uint64 number = 0;
        {
            std::unique_lock<std::mutex> l (queueLock);
            // This scan lists the folder later than a queued one would: that one has nothing to add.
            // It goes back in the queue when this call returns without a scan of its own, or a
            // client waiting for the folder to settle would wait for good.
            const auto job = std::make_pair (folder, extension);
            const auto queued = std::find (jobs.begin(), jobs.end(), job) != jobs.end();
            jobs.erase (std::remove (jobs.begin(), jobs.end(), job), jobs.end());
            const auto unscanned = [&] {
                if (queued && ! closing)
                {
                    jobs.push_back (job);
                    wake.notify_all();
                }
                return lastOrEmpty (key);
            };

            // One under way (begun under this lock, so none slips past) is waited out while it is
            // short: two threads reading presets at once contend for JUCE's string pool and each
            // takes several times as long. Then only what changed is read. A slow one is left to
            // finish (slow or hung storage): its result reaches the clients.
            for (;;)
            {
                if (closing)
                    return lastOrEmpty (key);
                const auto left = msLeftBeforeSlow (key);
                if (! left.has_value())
                    break;
                if (*left <= 0)
                    return unscanned();
                scanEnded.wait_for (l, std::chrono::milliseconds (*left));
            }

            began = juce::Time::getMillisecondCounter();
            const juce::ScopedLock sl (lock);
            number = beginScan (key, began);
        }
        return scanBegun (folder, extension, number, began);
    }

    /** The time a scan of the folder under way has left before it counts as slow; none when
        none is under way. */
    std::optional<int> msLeftBeforeSlow (const juce::String& key) const
    {
        const juce::ScopedLock sl (lock);
        const auto it = caches.find (key);
        if (it == caches.end() || it->second.running == 0)
            return std::nullopt;
        return PresetFolderIndex::slowScanMs - (int) (juce::Time::getMillisecondCounter() - it->second.runningSince);
    }

    std::shared_ptr<const Snapshot> scanBegun (const juce::File& folder, const juce::String& extension,
                                               juce::uint64 number, juce::uint32 began)
    {
        const auto key = keyOf (folder, extension);
        const auto unchanged = [&] { return lastOrEmpty (key); };

        // However the scan ends, it is no longer under way, its time is known, and the clients
        // hear that it ended (after its result, which was published before this).
        struct Ended
        {
            Shared& self;
            const juce::String& key;
            const juce::File& folder;
            const juce::String& extension;
            juce::uint32 began;
            ~Ended()
            {
                {
                    const juce::ScopedLock sl (self.lock);
                    if (const auto it = self.caches.find (key); it != self.caches.end())
                    {
                        --it->second.running;
                        if (! self.closing)
                            it->second.lastScanMs = juce::Time::getMillisecondCounter() - began;
                    }
                    if (self.owner != nullptr && ! self.closing)
                    {
                        self.endedScans.emplace_back (folder, extension);
                        self.owner->triggerAsyncUpdate();
                    }
                }
                // Taken and let go so that a waiter between its check and its wait hears this.
                {
                    const std::lock_guard<std::mutex> l (self.queueLock);
                }
                self.scanEnded.notify_all();
            }
        } ended { *this, key, folder, extension, began };

        std::vector<Listed> listed;
        const bool complete = folder != juce::File() && listPresetFiles (folder, extension, listed, closing);
        if (closing)
            return unchanged();

        // Reuse what is unchanged; read the rest without holding the lock.
        std::map<juce::String, FileRecord, ByteOrder> previous;
        bool wasTruncated = false;
        {
            const juce::ScopedLock sl (lock);
            if (const auto it = caches.find (key); it != caches.end())
            {
                previous = it->second.files;
                wasTruncated = it->second.last != nullptr && it->second.last->truncated;
            }
        }

        std::map<juce::String, FileRecord, ByteOrder> files;
        for (const auto& l : listed)
        {
            if (closing)
                return unchanged();

            if (const auto it = previous.find (l.path);
                it != previous.end() && it->second.size == l.size && it->second.modified == l.modified
                    && it->second.inode == l.inode)
            {
                files.emplace (l.path, it->second);
                continue;
            }

            FileRecord record { l.size, l.modified, l.inode, nullptr };
            if (l.size <= Preset::maxFileSize)
                if (auto p = Preset::fromFile (juce::File (l.path)); p.isValid())
                {
                    // A folder of thousands of presets must not cost their graphs: those are read
                    // again from the file when a preset is loaded.
                    p.dropContent();
                    record.preset = std::make_shared<const Preset> (std::move (p));
                }
            files.emplace (l.path, std::move (record));
        }
        if (closing)
            return unchanged();

        if (! complete && ! wasTruncated)
            juce::Logger::writeToLog ("Preset folder " + folder.getFullPathName() + " holds more than "
                                      + juce::String (maxPresetFiles) + " presets, " + juce::String (maxEntries)
                                      + " entries or " + juce::String (maxDepth)
                                      + " folder levels; only part of it is listed.");

        const juce::ScopedLock sl (lock);
        auto& cache = caches[key];
        // A scan that started later has already told what the folder holds.
        if (number <= clearedAt || number < cache.installedScan)
            return cache.last != nullptr ? cache.last : std::make_shared<const Snapshot>();
        cache.installedScan = number;
        cache.files = std::move (files);

        // What this process wrote or deleted after the listing began lies over it.
        auto& notes = cache.notes;
        notes.erase (std::remove_if (notes.begin(), notes.end(), [number] (const Note& n) { return n.scansBefore < number; }),
                     notes.end());
        for (const auto& n : notes)
        {
            if (n.preset == nullptr)
                cache.files.erase (n.path);
            else
                cache.files[n.path] = FileRecord { -1, 0, 0, n.preset };
        }
        return publish (cache, folder, extension, ! complete);
    }

    std::shared_ptr<const Snapshot> note (const juce::File& folder, const juce::String& extension,
                                          const std::vector<Note>& changes)
    {
        const auto key = keyOf (folder, extension);
        if (closing)
            return lastOf (key);
        const juce::ScopedLock sl (lock);
        auto& cache = caches[key];
        for (auto n : changes)
        {
            n.scansBefore = scansStarted;
            if (n.preset == nullptr)
                cache.files.erase (n.path);
            else
                cache.files[n.path] = FileRecord { -1, 0, 0, n.preset };
            cache.notes.push_back (std::move (n));
        }
        return publish (cache, folder, extension, cache.last != nullptr && cache.last->truncated);
    }

    /** The scanning thread's life: it holds the block it shares with the index, so it may
        outlive the index (see the class comment). */
    static void run (std::shared_ptr<Shared> self)
    {
        pthread_setname_np (pthread_self(), "Preset scan");
        for (;;)
        {
            std::pair<juce::File, juce::String> job;
            juce::uint64 number = 0;
            juce::uint32 began = 0;
            {
                std::unique_lock<std::mutex> l (self->queueLock);
                self->wake.wait (l, [&] { return self->closing || ! self->jobs.empty(); });
                if (self->closing)
                    break;
                job = std::move (self->jobs.front());
                self->jobs.pop_front();
                began = juce::Time::getMillisecondCounter();
                const juce::ScopedLock sl (self->lock);
                number = self->beginScan (keyOf (job.first, job.second), began);
            }
            self->scanBegun (job.first, job.second, number, began);
        }
        {
            const std::lock_guard<std::mutex> l (self->queueLock);
            self->threadRunning = false;
        }
        self->finished.notify_all();
    }
};

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (PresetFolderIndex)

PresetFolderIndex::PresetFolderIndex() : shared (std::make_shared<Shared>())
{
    shared->owner = this;
}

PresetFolderIndex::~PresetFolderIndex()
{
    close();
    clearSingletonInstance();
}

void PresetFolderIndex::close()
{
    {
        const juce::ScopedLock sl (shared->lock);
        shared->owner = nullptr;
    }
    {
        const std::lock_guard<std::mutex> l (shared->queueLock);
        shared->closing = true;
        shared->jobs.clear();
    }
    shared->wake.notify_all();
    shared->scanEnded.notify_all();

    // A delivery under way on the message thread ends before this returns (from that thread
    // itself the lock is taken again at once).
    {
        const std::lock_guard<std::recursive_mutex> d (delivering);
    }
    cancelPendingUpdate();

    std::unique_lock<std::mutex> l (shared->queueLock);
    if (! shared->finished.wait_for (l, std::chrono::milliseconds (closeWaitMs), [this] { return ! shared->threadRunning; })
        && ! leftRunning)
    {
        leftRunning = true;
        ModulePin::pinThisModule();
    }
}

bool PresetFolderIndex::leftScanRunning() const noexcept
{
    return leftRunning;
}

juce::Array<juce::File> PresetFolderIndex::listFiles (const juce::File& folder, const juce::String& extension)
{
    static const std::atomic<bool> never { false };
    std::vector<Listed> listed;
    if (folder != juce::File())
        listPresetFiles (folder, extension, listed, never);
    juce::Array<juce::File> files;
    for (const auto& l : listed)
        files.add (juce::File (l.path));
    return files;
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::scan (const juce::File& folder,
                                                                           const juce::String& extension)
{
    return shared->scan (folder, extension);
}

bool PresetFolderIndex::scanInBackground (const juce::File& folder, const juce::String& extension)
{
    if (folder == juce::File())
        return false;

    {
        const std::lock_guard<std::mutex> l (shared->queueLock);
        if (shared->closing)
            return false;
        const auto job = std::make_pair (folder, extension);
        if (std::find (shared->jobs.begin(), shared->jobs.end(), job) == shared->jobs.end())
            shared->jobs.push_back (job);
        if (! shared->threadRunning)
        {
            try
            {
                std::thread (Shared::run, shared).detach();
                shared->threadRunning = true;
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the list keeps what it has until a scan on demand.
                shared->jobs.clear();
                return false;
            }
        }
    }
    shared->wake.notify_all();
    return true;
}

bool PresetFolderIndex::isScanning (const juce::File& folder, const juce::String& extension) const
{
    const std::lock_guard<std::mutex> l (shared->queueLock);
    const auto job = std::make_pair (folder, extension);
    if (std::find (shared->jobs.begin(), shared->jobs.end(), job) != shared->jobs.end())
        return true;
    const juce::ScopedLock sl (shared->lock);
    const auto it = shared->caches.find (keyOf (folder, extension));
    return it != shared->caches.end() && it->second.running > 0;
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::find (const juce::File& folder,
                                                                           const juce::String& extension) const
{
    return shared->lastOf (keyOf (folder, extension));
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::noteChanges (const juce::File& folder,
                                                                                  const juce::String& extension,
                                                                                  const std::vector<Change>& changes)
{
    std::vector<Shared::Note> notes;
    notes.reserve (changes.size());
    for (const auto& c : changes)
    {
        std::shared_ptr<const Preset> listed;
        if (c.preset != nullptr)
        {
            Preset copy (*c.preset);
            copy.extraInfo = c.preset->extraInfo;
            copy.file = c.file;
            copy.dropContent();
            listed = std::make_shared<const Preset> (std::move (copy));
        }
        notes.push_back ({ 0, c.file.getFullPathName(), std::move (listed) });
    }
    return shared->note (folder, extension, notes);
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::noteSaved (const juce::File& folder,
                                                                                const juce::String& extension,
                                                                                const juce::File& file,
                                                                                const Preset& preset)
{
    return noteChanges (folder, extension, { Change { file, &preset } });
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::noteRemoved (const juce::File& folder,
                                                                                  const juce::String& extension,
                                                                                  const juce::File& file)
{
    return noteChanges (folder, extension, { Change { file, nullptr } });
}

bool PresetFolderIndex::readsSlowly (const juce::File& folder, const juce::String& extension) const
{
    const juce::ScopedLock sl (shared->lock);
    const auto it = shared->caches.find (keyOf (folder, extension));
    if (it == shared->caches.end())
        return false;
    const auto& cache = it->second;
    return cache.lastScanMs >= (juce::uint32) slowScanMs
           || (cache.running > 0 && juce::Time::getMillisecondCounter() - cache.runningSince >= (juce::uint32) slowScanMs);
}

void PresetFolderIndex::addClient (Client* c)
{
    const juce::ScopedLock sl (shared->lock);
    clients.addIfNotAlreadyThere (c);
}

void PresetFolderIndex::removeClient (Client* c)
{
    const juce::ScopedLock sl (shared->lock);
    clients.removeFirstMatchingValue (c);
}

void PresetFolderIndex::clear()
{
    const juce::ScopedLock sl (shared->lock);
    // Scans under way stay known as such: a scan on demand still waits them out.
    for (auto& [key, cache] : shared->caches)
    {
        Shared::FolderCache cleared;
        cleared.running = cache.running;
        cleared.runningSince = cache.runningSince;
        cache = std::move (cleared);
    }
    shared->toAnnounce.clear();
    shared->endedScans.clear();
    shared->clearedAt = shared->scansStarted;
}

bool PresetFolderIndex::isBusy() const
{
    const std::lock_guard<std::mutex> l (shared->queueLock);
    if (! shared->jobs.empty())
        return true;
    const juce::ScopedLock sl (shared->lock);
    return std::any_of (shared->caches.begin(), shared->caches.end(), [] (const auto& c) { return c.second.running > 0; });
}

void PresetFolderIndex::handleAsyncUpdate()
{
    // Nothing reaches a client once closing began: at exit the clients may be going.
    const std::lock_guard<std::recursive_mutex> d (delivering);
    if (shared->closing)
        return;

    std::vector<std::shared_ptr<const Snapshot>> results;
    std::vector<std::pair<juce::File, juce::String>> ended;
    {
        const juce::ScopedLock sl (shared->lock);
        results.swap (shared->toAnnounce);
        ended.swap (shared->endedScans);
    }

    // Clients come and go on this thread only, so one fetched under the lock is alive when told.
    const auto tellClients = [this] (auto&& tell) {
        for (int i = 0; ! shared->closing; ++i)
        {
            Client* c = nullptr;
            {
                const juce::ScopedLock sl (shared->lock);
                if (i >= clients.size())
                    break;
                c = clients.getUnchecked (i);
            }
            tell (*c);
        }
    };
    for (const auto& snapshot : results)
        tellClients ([&snapshot] (Client& c) { c.presetFolderScanned (snapshot); });

    // Told once per folder, and only when no other scan of it is to come: that one will tell.
    std::sort (ended.begin(), ended.end(), [] (const auto& a, const auto& b) {
        return ByteOrder() (keyOf (a.first, a.second), keyOf (b.first, b.second));
    });
    ended.erase (std::unique (ended.begin(), ended.end()), ended.end());
    for (const auto& [folder, extension] : ended)
        if (! isScanning (folder, extension))
            tellClients ([&, &f = folder, &e = extension] (Client& c) { c.presetFolderSettled (f, e); });
}

} // namespace kvb
