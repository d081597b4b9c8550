#pragma once

#include "framework/core/ThreadShutdown.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cmn
{
/** Decodes images of the common resource table on worker threads ahead of their use, so that
    the controls built later on the message thread find them decoded.

    While a prefetch lives, `find` hands out its images to any thread: `ResourceImage` and
    `loadResourceImage` look here before decoding. An image that a live prefetch already holds or
    decodes is shared, never decoded twice, so any number of prefetches of the same ids (one per
    processor) cost one decode. A caller of `find` whose image no worker has started decodes it
    itself at once; one whose image is being decoded waits for it.

    The workers are named "ImagePrefetch". They are stopped and joined by the destructor, and
    also when the module's statics go (see `ThreadShutdown`) while a prefetch is still alive.

    The prefetch holds its share of every image it decoded until it is destroyed: that is the
    memory the early start costs (`getDecodedBytes`).
*/
class ResourceImagePrefetch
{
public:
    /** Starts decoding the images of these ids, largest first, on at most `maxThreads` workers
        (at least one). Ids without an entry are skipped. */
    explicit ResourceImagePrefetch (const std::vector<int>& resourceIds, int maxThreads = 2);

    /** Skips the images no worker has started and stops the strip decodes in progress between
        rows (other formats decode to their end); a stopped image another live prefetch shares is
        queued again for it. */
    ~ResourceImagePrefetch();

    /** Blocks until every image of this prefetch is decoded (or failed to decode). */
    void waitUntilDone();

    /** The bytes of pixels that this prefetch's decoded images hold. */
    size_t getDecodedBytes() const;

    /** Any thread. The image of an id decoded from exactly these bytes when a live prefetch has
        it, decodes it (then waits) or has it queued (then decodes it here); null when no live
        prefetch knows the id or its image does not decode. */
    static std::shared_ptr<juce::Image> find (int resourceId, const void* data);

    /** Decodes image bytes: a film-strip PNG quickly, anything else with the registered
        formats. Thread-safe. */
    static juce::Image decode (const void* data, size_t size);

    struct Job;

private:
    void runWorker();
    void stopWorkers();

    std::vector<std::shared_ptr<Job>> jobs;
    std::mutex workersLock;
    std::vector<std::thread> workers;
    std::atomic<size_t> nextJob { 0 };
    std::atomic<bool> stopping { false };
    // Last: gone first, before anything its stop touches.
    ThreadShutdown::Registration shutdown { [this] { stopWorkers(); } };

    JUCE_DECLARE_NON_COPYABLE (ResourceImagePrefetch)
};
} // namespace cmn
