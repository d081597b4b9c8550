#include "plugin_base/presets/PresetFolderIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <utility>

namespace kvb
{

namespace
{
struct Listed
{
    juce::String path;
    juce::int64 size = 0, modified = 0, inode = 0;
};

/** The preset files below `folder` within the index's bounds, in path order. False when a
    bound cut the listing short. */
bool listPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<Listed>& out)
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
        if (::stat (dir.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || ! visited.insert ({ st.st_dev, st.st_ino }).second)
            continue;

        std::error_code ec;
        for (fs::directory_iterator it (dir, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end;
             it.increment (ec))
        {
            if (++entries > PresetFolderIndex::maxEntries)
            {
                complete = false;
                break;
            }

            std::error_code entryError;
            const auto status = it->status (entryError); // follows links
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
            if (::stat (it->path().c_str(), &fileStat) != 0)
                continue;
            out.push_back ({ juce::String (juce::CharPointer_UTF8 (it->path().c_str())), (juce::int64) fileStat.st_size,
                             (juce::int64) fileStat.st_mtim.tv_sec * 1000000000 + fileStat.st_mtim.tv_nsec,
                             (juce::int64) fileStat.st_ino });
        }
    }

    std::sort (out.begin(), out.end(), [] (const Listed& a, const Listed& b) { return a.path.compare (b.path) < 0; });
    return complete;
}
} // namespace

//==============================================================================
class PresetFolderIndex::Worker : public juce::Thread
{
public:
    explicit Worker (PresetFolderIndex& i) : juce::Thread ("Preset folder scan"), index (i) {}
    ~Worker() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (10000);
    }

    void request (const juce::File& folder, const juce::String& extension)
    {
        {
            const juce::ScopedLock sl (queueLock);
            const auto job = std::make_pair (folder, extension);
            if (std::find (jobs.begin(), jobs.end(), job) == jobs.end())
                jobs.push_back (job);
        }
        notify();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::pair<juce::File, juce::String> job;
            {
                const juce::ScopedLock sl (queueLock);
                if (! jobs.empty())
                {
                    job = jobs.front();
                    jobs.pop_front();
                }
            }
            if (job.first == juce::File())
                wait (-1);
            else
                index.scan (job.first, job.second);
        }
    }

private:
    PresetFolderIndex& index;
    juce::CriticalSection queueLock;
    std::deque<std::pair<juce::File, juce::String>> jobs;
};

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (PresetFolderIndex)

PresetFolderIndex::PresetFolderIndex() = default;

PresetFolderIndex::~PresetFolderIndex()
{
    // A scan under way gives up at its next file rather than hold up the host's shutdown.
    closing = true;
    worker.reset();
    cancelPendingUpdate();
    clearSingletonInstance();
}

juce::Array<juce::File> PresetFolderIndex::listFiles (const juce::File& folder, const juce::String& extension)
{
    std::vector<Listed> listed;
    if (folder != juce::File())
        listPresetFiles (folder, extension, listed);
    juce::Array<juce::File> files;
    for (const auto& l : listed)
        files.add (juce::File (l.path));
    return files;
}

juce::String PresetFolderIndex::keyOf (const juce::File& folder, const juce::String& extension)
{
    return folder.getFullPathName() + "\n" + extension;
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::scan (const juce::File& folder,
                                                                           const juce::String& extension)
{
    const juce::ScopedLock scanning (scanLock);
    const auto key = keyOf (folder, extension);

    std::vector<Listed> listed;
    const bool complete = folder != juce::File() && listPresetFiles (folder, extension, listed);

    // Reuse what is unchanged; read the rest without holding the results' lock.
    std::map<juce::String, FileRecord> previous;
    std::shared_ptr<const Snapshot> last;
    {
        const juce::ScopedLock sl (lock);
        if (const auto it = caches.find (key); it != caches.end())
        {
            previous = it->second.files;
            last = it->second.last;
        }
    }

    std::map<juce::String, FileRecord> files;
    bool changed = last == nullptr || last->truncated == complete || previous.size() != listed.size();
    for (const auto& l : listed)
    {
        if (closing)
            return last != nullptr ? last : std::make_shared<const Snapshot>();

        if (const auto it = previous.find (l.path);
            it != previous.end() && it->second.size == l.size && it->second.modified == l.modified
                && it->second.inode == l.inode)
        {
            files.emplace (l.path, it->second);
            continue;
        }

        changed = true;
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

    if (! complete && (last == nullptr || ! last->truncated))
        juce::Logger::writeToLog ("Preset folder " + folder.getFullPathName() + " holds more than "
                                  + juce::String (maxPresetFiles) + " presets, " + juce::String (maxEntries)
                                  + " entries or " + juce::String (maxDepth)
                                  + " folder levels; only part of it is listed.");

    const juce::ScopedLock sl (lock);
    auto& cache = caches[key];
    cache.files = std::move (files);
    if (! changed && cache.last != nullptr)
        return cache.last;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->folder = folder;
    snapshot->extension = extension;
    snapshot->truncated = ! complete;
    snapshot->generation = nextGeneration++;
    for (const auto& l : listed) // path order
        if (const auto& p = cache.files[l.path].preset)
            snapshot->presets.push_back (p);

    cache.last = snapshot;
    toAnnounce.push_back (snapshot);
    triggerAsyncUpdate();
    return snapshot;
}

void PresetFolderIndex::scanInBackground (const juce::File& folder, const juce::String& extension)
{
    if (folder == juce::File())
        return;

    const juce::ScopedLock sl (lock);
    if (worker == nullptr)
    {
        worker = std::make_unique<Worker> (*this);
        worker->startThread (juce::Thread::Priority::background);
    }
    worker->request (folder, extension);
}

std::shared_ptr<const PresetFolderIndex::Snapshot> PresetFolderIndex::find (const juce::File& folder,
                                                                           const juce::String& extension) const
{
    const juce::ScopedLock sl (lock);
    const auto it = caches.find (keyOf (folder, extension));
    return it != caches.end() ? it->second.last : nullptr;
}

void PresetFolderIndex::addClient (Client* c)
{
    const juce::ScopedLock sl (lock);
    clients.addIfNotAlreadyThere (c);
}

void PresetFolderIndex::removeClient (Client* c)
{
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (c);
}

void PresetFolderIndex::clear()
{
    const juce::ScopedLock scanning (scanLock);
    const juce::ScopedLock sl (lock);
    caches.clear();
    toAnnounce.clear();
}

void PresetFolderIndex::handleAsyncUpdate()
{
    std::vector<std::shared_ptr<const Snapshot>> results;
    {
        const juce::ScopedLock sl (lock);
        results.swap (toAnnounce);
    }

    // Clients come and go on this thread only, so one fetched under the lock is alive when told.
    for (const auto& snapshot : results)
        for (int i = 0;; ++i)
        {
            Client* c = nullptr;
            {
                const juce::ScopedLock sl (lock);
                if (i >= clients.size())
                    break;
                c = clients.getUnchecked (i);
            }
            c->presetFolderScanned (snapshot);
        }
}

} // namespace kvb
