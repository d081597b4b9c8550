#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "framework/audio/IChannelRenderer.h"
#include "framework/core/ThreadShutdown.h"

namespace cmn
{

/** A block's handle on the process-wide pool that renders its channels in parallel.

    The first handle creates the pool (max(logical CPUs - 1, 1) worker threads), the last
    one deletes it; handles are created and destroyed on the message thread. render()
    runs on the audio thread: it publishes one job per channel, takes jobs itself until
    none is left and then waits for the workers still busy with its channels.
*/
class ChannelRenderer
{
public:
    explicit ChannelRenderer (IChannelRenderer& renderer);
    ~ChannelRenderer();

    /** Renders every channel job of the buffer in place and returns when all are done.
        A job that is measured to take less than handing it to a worker costs
        (inlineBelowSeconds) runs on the calling thread instead, every channel in turn.
        Allocates nothing. */
    void render (juce::AudioBuffer<float>& buffer);

    /** Below this estimated time of one channel job, waking a worker and waiting for it
        (some 20 to 30 microseconds) saves no time, so the caller renders it itself. */
    static constexpr double inlineBelowSeconds = 50.0e-6;

    /** The measured time of one channel job per sample, or a negative value before the
        first measurement. Every job is timed on the thread that runs it, so a batch whose
        jobs all went to workers is measured too. */
    double getSecondsPerSample() const noexcept { return secondsPerSample; }

    /** Worker count for a machine with the given number of logical CPUs. */
    static int threadCountFor (int numLogicalCpus) noexcept;

    /** Number of worker threads of the live pool, 0 when there is none (message thread). */
    static int getPoolThreadCount();

    /** Upper bound on the jobs of one batch; channels beyond it are not rendered. */
    static constexpr int maxJobs = 32;

    struct ChannelJob
    {
        int channel = 0;
        juce::AudioBuffer<float>* buffer = nullptr;
        int numSamples = 0;
        // Captured by the calling thread so that jobs never touch the buffer object
        // (whose clear flag getWritePointer() would write from two threads).
        float* data = nullptr;
        // Written by whichever thread ran the job, read by the caller after the batch.
        double seconds = 0.0;
    };

    struct RenderBatch
    {
        IChannelRenderer* renderer = nullptr;
        std::array<ChannelJob, maxJobs> jobs {};
        int numJobs = 0;
        RenderBatch* next = nullptr;
        std::atomic<int> jobsToTake { 0 };
        std::atomic<int> jobsToFinish { 0 };
        juce::WaitableEvent done; // auto-reset

        /** Takes the next job index, or returns false when none is left. */
        bool takeJob (int& index) noexcept;
        void runJob (int index) noexcept;
    };

    class RenderThreadPool;

private:
    void measured (double seconds, int samples) noexcept;

    IChannelRenderer* renderer;
    double secondsPerSample = -1.0;  // per channel job, smoothed over calls

    JUCE_DECLARE_NON_COPYABLE (ChannelRenderer)
};

/** The process-wide worker pool shared by every ChannelRenderer. */
class ChannelRenderer::RenderThreadPool
{
public:
    RenderThreadPool() = default;
    ~RenderThreadPool();

    void setNumThreads (int numThreads);
    int getNumThreads() const;

    /** Publishes the batch, helps render it, waits for it and unlinks it (audio thread). */
    void runBatch (RenderBatch& batch);

    class RenderThread : public juce::Thread
    {
    public:
        explicit RenderThread (RenderThreadPool& owner);
        void run() override;

    private:
        RenderThreadPool& pool;
    };

private:
    void stopAllThreads();

    /** Under the pool lock: takes a job from the newest batch that still has one. */
    RenderBatch* takeAnyJob (int& index) noexcept;

    juce::CriticalSection lock;
    juce::OwnedArray<RenderThread> threads;
    RenderBatch* batches = nullptr;
    int nextToWake = 0;
    // Last: gone first. A host that exits with instances alive meets no worker of ours; the
    // callers then render every job themselves.
    ThreadShutdown::Registration shutdown { [this] { stopAllThreads(); } };

    JUCE_DECLARE_NON_COPYABLE (RenderThreadPool)
};

} // namespace cmn
