#include "framework/resources/ResourceImagePrefetch.h"

#include "framework/resources/CommonResources.h"
#include "framework/resources/PngStripDecoder.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include <pthread.h>

namespace cmn
{
/** One image to decode, shared by every live prefetch of its id. */
struct ResourceImagePrefetch::Job
{
    enum class State
    {
        queued,
        decoding,
        done,
    };

    int id = -1;
    const void* data = nullptr;
    int size = 0;

    std::mutex lock;
    std::condition_variable finished;
    State state = State::queued;
    std::shared_ptr<juce::Image> image; // null until done, and when the bytes do not decode

    /** Decodes here when nobody has started; returns false when someone else has. */
    bool claim()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (state != State::queued)
            return false;
        state = State::decoding;
        return true;
    }

    /** Decodes a claimed job. A cancelled decode hands the job back, queued, to whoever wants
        it next (a waiter of another prefetch decodes it then). */
    void decodeClaimed (const std::atomic<bool>* cancel = nullptr)
    {
        auto decoded = PngStripDecoder::decode (data, (size_t) size, cancel);
        const bool cancelled = decoded.isNull() && PngStripDecoder::wasCancelled (cancel);
        if (decoded.isNull() && ! cancelled)
            decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (cancelled)
            {
                state = State::queued;
            }
            else
            {
                if (decoded.isValid())
                    image = std::make_shared<juce::Image> (std::move (decoded));
                state = State::done;
            }
        }
        finished.notify_all();
    }

    /** The decoded image, decoding it here when nobody else is. */
    std::shared_ptr<juce::Image> obtain()
    {
        for (;;)
        {
            if (claim())
                decodeClaimed();
            std::unique_lock<std::mutex> guard (lock);
            finished.wait (guard, [this] { return state != State::decoding; });
            if (state == State::done)
                return image;
        }
    }
};

namespace
{
/** The jobs of all live prefetches by id: a job lives while a prefetch holds it. */
struct Registry
{
    std::mutex lock;
    std::map<int, std::weak_ptr<ResourceImagePrefetch::Job>> jobs;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

ResourceImagePrefetch::ResourceImagePrefetch (const std::vector<int>& resourceIds, int maxThreads)
{
    {
        auto& reg = registry();
        const std::lock_guard<std::mutex> guard (reg.lock);
        for (const auto id : resourceIds)
        {
            const auto* data = getCommonResourceData (id);
            const auto size = getCommonResourceStoredSize (id);
            // Images are stored plain; a compressed entry is not an image to decode here.
            if (data == nullptr || size <= 0 || size != getCommonResourceSize (id))
                continue;
            if (std::any_of (jobs.begin(), jobs.end(), [id] (const auto& j) { return j->id == id; }))
                continue;

            auto& slot = reg.jobs[id];
            auto job = slot.lock();
            if (job == nullptr)
            {
                job = std::make_shared<Job>();
                job->id = id;
                job->data = data;
                job->size = size;
                slot = job;
            }
            jobs.push_back (std::move (job));
        }
    }

    // Largest first: the long decodes start at once and the small ones fill the gaps.
    std::stable_sort (jobs.begin(), jobs.end(), [] (const auto& a, const auto& b) { return a->size > b->size; });

    // Workers only for what is still to decode: a panel opened after the processor's decode
    // ahead finished starts none.
    const auto queued = (size_t) std::count_if (jobs.begin(), jobs.end(), [] (const auto& job)
                                                {
                                                    const std::lock_guard<std::mutex> guard (job->lock);
                                                    return job->state == Job::State::queued;
                                                });
    const auto threads = std::min ((size_t) std::max (1, maxThreads), queued);
    // None once the module is going away: the images then decode where they are used.
    const std::lock_guard<std::mutex> guard (workersLock);
    if (! shutdown.isActive() || stopping.load())
        return;
    workers.reserve (threads);
    for (size_t i = 0; i < threads; ++i)
    {
        // Without a thread the images still decode, on demand where they are used.
        try
        {
            workers.emplace_back ([this] { runWorker(); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
}

ResourceImagePrefetch::~ResourceImagePrefetch()
{
    stopWorkers();

    // Drop the registry's entries of jobs no other prefetch holds any more.
    auto& reg = registry();
    const std::lock_guard<std::mutex> guard (reg.lock);
    for (auto& job : jobs)
    {
        const auto id = job->id;
        job.reset();
        if (const auto found = reg.jobs.find (id); found != reg.jobs.end() && found->second.expired())
            reg.jobs.erase (found);
    }
}

void ResourceImagePrefetch::stopWorkers()
{
    // The decodes in progress stop between rows: nobody waits for them any more.
    stopping.store (true);
    const std::lock_guard<std::mutex> guard (workersLock);
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
    workers.clear();
}

void ResourceImagePrefetch::runWorker()
{
    pthread_setname_np (pthread_self(), "ImagePrefetch");
    while (! stopping.load())
    {
        const auto index = nextJob.fetch_add (1);
        if (index >= jobs.size())
            return;
        if (jobs[index]->claim())
            jobs[index]->decodeClaimed (&stopping);
    }
}

void ResourceImagePrefetch::waitUntilDone()
{
    for (auto& job : jobs)
        job->obtain();
}

size_t ResourceImagePrefetch::getDecodedBytes() const
{
    size_t bytes = 0;
    for (const auto& job : jobs)
    {
        const std::lock_guard<std::mutex> guard (job->lock);
        if (job->image != nullptr)
        {
            const juce::Image::BitmapData pixels (*job->image, juce::Image::BitmapData::readOnly);
            bytes += (size_t) pixels.lineStride * (size_t) pixels.height;
        }
    }
    return bytes;
}

std::shared_ptr<juce::Image> ResourceImagePrefetch::find (int resourceId, const void* data)
{
    std::shared_ptr<Job> job;
    {
        auto& reg = registry();
        const std::lock_guard<std::mutex> guard (reg.lock);
        if (const auto found = reg.jobs.find (resourceId); found != reg.jobs.end())
            job = found->second.lock();
    }
    if (job == nullptr || job->data != data)
        return {};

    return job->obtain();
}

juce::Image ResourceImagePrefetch::decode (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (auto image = PngStripDecoder::decode (data, size); image.isValid())
        return image;
    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace cmn
