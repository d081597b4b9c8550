#include "framework/audio/ChannelRenderer.h"
#include "plugin_base/threads/ThreadStopper.h"

#include <pthread.h>

#if JUCE_INTEL
 #include <immintrin.h>
#endif

namespace cmn
{

namespace
{
    // Created by the first handle and deleted with the last; handles live on the
    // message thread only, so neither needs to be atomic.
    ChannelRenderer::RenderThreadPool* sharedPool = nullptr;
    int handleCount = 0;

    constexpr int idleWaitMs = 1000;
    constexpr int maxSpins = 4000;

    inline void pause() noexcept
    {
       #if JUCE_INTEL
        _mm_pause();
       #elif JUCE_ARM
        __asm__ __volatile__ ("yield");
       #endif
    }
} // namespace

//==============================================================================
ChannelRenderer::ChannelRenderer (IChannelRenderer& r) : renderer (&r)
{
    if (sharedPool == nullptr)
    {
        sharedPool = new RenderThreadPool();
        sharedPool->setNumThreads (threadCountFor (juce::SystemStats::getNumCpus()));
    }

    ++handleCount;
}

ChannelRenderer::~ChannelRenderer()
{
    if (--handleCount == 0)
    {
        delete sharedPool;
        sharedPool = nullptr;
    }
}

int ChannelRenderer::threadCountFor (int numLogicalCpus) noexcept
{
    return juce::jmax (numLogicalCpus - 1, 1);
}

int ChannelRenderer::getPoolThreadCount()
{
    return sharedPool != nullptr ? sharedPool->getNumThreads() : 0;
}

void ChannelRenderer::render (juce::AudioBuffer<float>& buffer)
{
    // Never more jobs than the buffer has channels: a job past the last channel
    // would write outside the buffer.
    const int numJobs = juce::jmin (renderer->getNumChannels(), buffer.getNumChannels(), maxJobs);
    if (numJobs <= 0)
        return;

    const int n = buffer.getNumSamples();
    const auto start = juce::Time::getHighResolutionTicks();
    if (secondsPerSample >= 0.0 && secondsPerSample * n < inlineBelowSeconds)
    {
        for (int ch = 0; ch < numJobs; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            renderer->renderChannel (ch, data, data, n);
        }
        measured (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) / numJobs, n);
        return;
    }

    RenderBatch batch;
    batch.renderer = renderer;
    for (int ch = 0; ch < numJobs; ++ch)
        batch.jobs[(size_t) ch] = { ch, &buffer, n, buffer.getWritePointer (ch) };

    batch.numJobs = numJobs;
    sharedPool->runBatch (batch);

    // A worker may have run every job (one that preempts the caller on its own core
    // takes them all): the jobs' own times count, not the caller's share.
    double seconds = 0.0;
    for (int ch = 0; ch < numJobs; ++ch)
        seconds += batch.jobs[(size_t) ch].seconds;
    measured (seconds / numJobs, n);
}

void ChannelRenderer::measured (double seconds, int samples) noexcept
{
    if (samples <= 0)
        return;
    const double perSample = seconds / samples;
    if (secondsPerSample < 0.0)
    {
        secondsPerSample = perSample;
        return;
    }
    // Preemption only ever lengthens a measured job: one that took more than twice the
    // estimate counts as twice, so a job that waited out another thread's time slice
    // does not move the choice for long, while a block that really got costlier is
    // followed within a few calls.
    const double ceiling = 2.0 * secondsPerSample + 1.0e-9;
    secondsPerSample = 0.8 * secondsPerSample + 0.2 * juce::jmin (perSample, ceiling);
}

//==============================================================================
bool ChannelRenderer::RenderBatch::takeJob (int& index) noexcept
{
    // Indices count down, so jobs go from the last channel to the first; a
    // negative result means every job has been taken.
    index = jobsToTake.fetch_sub (1, std::memory_order_acq_rel) - 1;
    return index >= 0;
}

void ChannelRenderer::RenderBatch::runJob (int index) noexcept
{
    auto& job = jobs[(size_t) index];
    const auto start = juce::Time::getHighResolutionTicks();
    renderer->renderChannel (job.channel, job.data, job.data, job.numSamples);
    job.seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

    if (jobsToFinish.fetch_sub (1, std::memory_order_acq_rel) == 1)
        done.signal();
}

//==============================================================================
ChannelRenderer::RenderThreadPool::~RenderThreadPool()
{
    stopAllThreads();
}

void ChannelRenderer::RenderThreadPool::stopAllThreads()
{
    // The threads leave the array under the lock but are stopped outside it: a
    // worker looking for a job needs the lock to get back to its exit check.
    juce::OwnedArray<RenderThread> leaving;
    {
        const juce::ScopedLock sl (lock);
        leaving.swapWith (threads);
    }

    for (auto* t : leaving)
    {
        t->signalThreadShouldExit();
        t->notify();
    }

    for (auto* t : leaving)
        kvb::ThreadStopper::stop (*t);
}

int ChannelRenderer::RenderThreadPool::getNumThreads() const
{
    const juce::ScopedLock sl (lock);
    return threads.size();
}

void ChannelRenderer::RenderThreadPool::setNumThreads (int numThreads)
{
    if (getNumThreads() == numThreads)
        return;

    stopAllThreads();
    if (! shutdown.isActive() || ThreadShutdown::hasBegun())
        return;

    const juce::ScopedLock sl (lock);
    for (int i = 0; i < numThreads; ++i)
    {
        auto* t = threads.add (new RenderThread (*this));

        juce::Thread::RealtimeOptions options;
        options.priority = 10;

        // Without the right to real-time scheduling (common on Linux) the start
        // fails; the workers then run at the highest ordinary priority.
        if (! t->startRealtimeThread (options))
            t->startThread (juce::Thread::Priority::highest);
    }
}

ChannelRenderer::RenderBatch* ChannelRenderer::RenderThreadPool::takeAnyJob (int& index) noexcept
{
    const juce::ScopedLock sl (lock);

    for (auto* b = batches; b != nullptr; b = b->next)
        if (b->takeJob (index))
            return b;

    return nullptr;
}

void ChannelRenderer::RenderThreadPool::runBatch (RenderBatch& batch)
{
    batch.jobsToTake.store (batch.numJobs);
    batch.jobsToFinish.store (batch.numJobs);

    {
        const juce::ScopedLock sl (lock);
        batch.next = batches;
        batches = &batch;

        // The caller takes a job itself, so one worker fewer than there are jobs is
        // woken, in turn, rather than the whole pool for every batch.
        const int numThreads = threads.size();
        const int toWake = juce::jmin (batch.numJobs - 1, numThreads);
        for (int i = 0; i < toWake; ++i)
            threads.getUnchecked ((nextToWake + i) % numThreads)->notify();
        if (numThreads > 0)
            nextToWake = (nextToWake + toWake) % numThreads;
    }

    // The caller always takes part, so the batch finishes even when every
    // worker is busy with other instances' batches.
    for (int index; batch.takeJob (index);)
        batch.runJob (index);

    // A worker still on its channel usually finishes within microseconds: spin
    // briefly before sleeping on the event, which is still waited for, since the
    // worker signals it after its count reaches zero.
    for (int spin = 0; spin < maxSpins && batch.jobsToFinish.load (std::memory_order_acquire) > 0; ++spin)
        pause();

    batch.done.wait (-1);

    // Unlinked under the lock: no worker can still be walking through this batch
    // once it leaves the caller's stack.
    const juce::ScopedLock sl (lock);
    for (auto** link = &batches; *link != nullptr; link = &(*link)->next)
    {
        if (*link == &batch)
        {
            *link = batch.next;
            break;
        }
    }
}

//==============================================================================
ChannelRenderer::RenderThreadPool::RenderThread::RenderThread (RenderThreadPool& owner)
    : juce::Thread ("MultiCPUChannelRender_thread"), pool (owner)
{
}

void ChannelRenderer::RenderThreadPool::RenderThread::run()
{
    // The kernel keeps 15 characters of a thread's name and refuses a longer one, which would
    // leave the workers listed under the host's name.
    pthread_setname_np (pthread_self(), "MultiCPUChannel");

    // Flush denormals here as the audio thread does, or decaying filter tails
    // would run far slower on the workers.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    while (! threadShouldExit())
    {
        int index = -1;
        if (auto* batch = pool.takeAnyJob (index))
            batch->runJob (index);
        else
            wait (idleWaitMs);
    }
}

} // namespace cmn
