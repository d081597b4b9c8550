#include <gtest/gtest.h>

#include <array>
#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/audio/ChannelRenderer.h"

namespace
{

/** A recursive per-channel filter: any lost, repeated or cross-wired sample changes
    every later output, so bit-identical results mean the jobs ran exactly once each. */
class RecursiveRenderer final : public cmn::IChannelRenderer
{
public:
    int getNumChannels() override { return 2; }

    void renderChannel (int channel, const float* in, float* out, int n) override
    {
        auto& s = state[(size_t) channel];
        for (int i = 0; i < n; ++i)
        {
            const float y = 0.5f * in[i] + 0.9f * s[0] - 0.2f * s[1] + 0.01f * (float) channel;
            s[1] = s[0];
            s[0] = y;
            out[i] = y;
        }
        ++calls[(size_t) channel];
    }

    std::array<std::array<float, 2>, 2> state {};
    std::array<int, 2> calls {};
};

void fillNoise (juce::AudioBuffer<float>& b, int seed)
{
    juce::Random r (seed);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** Renders blocks through the pool and the same blocks channel by channel on this thread. */
bool parallelMatchesSequential (int numBlocks, int blockSize, int seed)
{
    RecursiveRenderer parallel, sequential;
    cmn::ChannelRenderer handle (parallel);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);

    for (int blk = 0; blk < numBlocks; ++blk)
    {
        fillNoise (a, seed + blk);
        b.makeCopyOf (a);
        handle.render (a);
        for (int ch = 0; ch < 2; ++ch)
            sequential.renderChannel (ch, b.getReadPointer (ch), b.getWritePointer (ch), blockSize);
        if (! bitIdentical (a, b))
            return false;
    }
    return parallel.calls == sequential.calls;
}

} // namespace

TEST (ChannelRenderer, WorkerCountLeavesOneCpuToTheCaller)
{
    struct Case { int cpus, threads; };
    for (auto c : { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 2 }, Case { 8, 7 }, Case { 0, 1 } })
        EXPECT_EQ (cmn::ChannelRenderer::threadCountFor (c.cpus), c.threads) << c.cpus << " CPUs";
}

TEST (ChannelRenderer, ParallelOutputIsBitIdenticalToSequential)
{
    juce::ScopedNoDenormals noDenormals;
    EXPECT_TRUE (parallelMatchesSequential (200, 512, 1));
    EXPECT_TRUE (parallelMatchesSequential (50, 1, 2));
    EXPECT_TRUE (parallelMatchesSequential (5, 0, 3));
}

TEST (ChannelRenderer, PoolLivesExactlyWhileHandlesExist)
{
    RecursiveRenderer r1, r2;
    EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), 0);
    {
        cmn::ChannelRenderer h1 (r1);
        const int expected = cmn::ChannelRenderer::threadCountFor (juce::SystemStats::getNumCpus());
        EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), expected);
        {
            cmn::ChannelRenderer h2 (r2);
            EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), expected);
        }
        EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), expected);
    }
    EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), 0);

    // A handle created afterwards brings up a fresh pool that works.
    EXPECT_TRUE (parallelMatchesSequential (10, 64, 4));
    EXPECT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), 0);
}

TEST (ChannelRenderer, NeverRendersMoreChannelsThanTheBufferHas)
{
    RecursiveRenderer r;
    cmn::ChannelRenderer handle (r);
    juce::AudioBuffer<float> mono (1, 32);
    fillNoise (mono, 5);
    handle.render (mono);
    EXPECT_EQ (r.calls[0], 1);
    EXPECT_EQ (r.calls[1], 0);
}

namespace
{
/** Holds each job until the other one has started, so the two channels are certainly
    rendered on two threads, at least one of them a worker; records what each thread
    looks like. Which job the calling thread takes, if any, is up to the pool. */
class WorkerProbe final : public cmn::IChannelRenderer
{
public:
    int getNumChannels() override { return 2; }

    void renderChannel (int channel, const float*, float* out, int) override
    {
        auto& seen = channels[(size_t) channel];
        seen.thread = std::this_thread::get_id();
        auto* t = juce::Thread::getCurrentThread();
        seen.name = t != nullptr ? t->getThreadName() : juce::String();
        volatile float tiny = 1.0e-38f;
        seen.flushesDenormals = (tiny * 1.0e-3f) == 0.0f;
        seen.started = true;

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! (channels[0].started && channels[1].started) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        out[0] = (float) channel;
    }

    struct Seen
    {
        std::atomic<bool> started { false };
        std::thread::id thread;
        juce::String name;
        bool flushesDenormals = false;
    };
    std::array<Seen, 2> channels;
};
} // namespace

TEST (ChannelRenderer, WorkersAreNamedAndFlushDenormals)
{
    WorkerProbe probe;
    cmn::ChannelRenderer handle (probe);
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    handle.render (buffer);

    ASSERT_TRUE (probe.channels[0].started && probe.channels[1].started);
    ASSERT_NE (probe.channels[0].thread, probe.channels[1].thread);
    const auto caller = std::this_thread::get_id();
    for (const auto& seen : probe.channels)
    {
        if (seen.thread == caller)
            continue;
        EXPECT_EQ (seen.name, "MultiCPUChannelRender_thread");
        EXPECT_TRUE (seen.flushesDenormals);
    }
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 1.0f);
}

TEST (ChannelRenderer, ConcurrentCallersEachCompleteTheirOwnBatches)
{
    // Several "plug-in instances" rendering at once: every batch completes and each
    // caller gets exactly its own sequential result.
    constexpr int numCallers = 4;
    constexpr int numBlocks = 300;
    constexpr int blockSize = 128;

    std::array<RecursiveRenderer, numCallers> parallel, sequential;
    std::vector<std::unique_ptr<cmn::ChannelRenderer>> handles;
    for (auto& r : parallel)
        handles.push_back (std::make_unique<cmn::ChannelRenderer> (r));

    std::array<int, numCallers> mismatches {};
    std::vector<std::thread> callers;
    for (int c = 0; c < numCallers; ++c)
    {
        callers.emplace_back ([&, c]
        {
            juce::ScopedNoDenormals noDenormals;
            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            for (int blk = 0; blk < numBlocks; ++blk)
            {
                fillNoise (a, c * 10000 + blk);
                b.makeCopyOf (a);
                handles[(size_t) c]->render (a);
                for (int ch = 0; ch < 2; ++ch)
                    sequential[(size_t) c].renderChannel (ch, b.getReadPointer (ch), b.getWritePointer (ch), blockSize);
                if (! bitIdentical (a, b))
                    ++mismatches[(size_t) c];
            }
        });
    }
    for (auto& t : callers)
        t.join();

    for (int c = 0; c < numCallers; ++c)
    {
        EXPECT_EQ (mismatches[(size_t) c], 0) << "caller " << c;
        EXPECT_EQ (parallel[(size_t) c].calls[0], numBlocks);
        EXPECT_EQ (parallel[(size_t) c].calls[1], numBlocks);
    }
}

namespace
{
/** Records the thread of each channel job; with a hold, each job also waits (up to a
    limit) until the other has started, so that a pooled batch certainly uses two threads
    and its measured cost stays far above the handoff. */
class ThreadRecorder final : public cmn::IChannelRenderer
{
public:
    explicit ThreadRecorder (bool holdUntilBothStarted) : hold (holdUntilBothStarted) {}

    int getNumChannels() override { return 2; }

    void renderChannel (int channel, const float*, float* out, int) override
    {
        const auto start = juce::Time::getHighResolutionTicks();
        threads[(size_t) channel] = std::this_thread::get_id();
        started[(size_t) channel] = true;
        const auto deadline = juce::Time::getMillisecondCounter() + 200;
        while (hold && ! (started[0] && started[1]) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        // Each job, not only the one that waited, costs well above a handoff.
        while (hold && juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) < 300.0e-6)
            std::this_thread::yield();
        out[0] = (float) channel;
    }

    void clear() { started[0] = started[1] = false; }

    const bool hold;
    std::array<std::atomic<bool>, 2> started {};
    std::array<std::thread::id, 2> threads {};
};
} // namespace

// Handing a job to a worker costs tens of microseconds: once a block's channel jobs are
// measured to cost less, the caller renders them itself; costly jobs keep going to the
// pool. The first job of a handle, not yet measured, goes to the pool.
TEST (ChannelRenderer, CheapJobsRunOnTheCallerOnceMeasured)
{
    if (cmn::ChannelRenderer::threadCountFor (juce::SystemStats::getNumCpus()) < 1)
        GTEST_SKIP();
    const auto caller = std::this_thread::get_id();
    juce::AudioBuffer<float> buffer (2, 64);

    ThreadRecorder cheap (false);
    cmn::ChannelRenderer cheapHandle (cheap);
    EXPECT_LT (cheapHandle.getSecondsPerSample(), 0.0);
    for (int i = 0; i < 3; ++i)
        cheapHandle.render (buffer);
    EXPECT_GE (cheapHandle.getSecondsPerSample(), 0.0);
    EXPECT_EQ (cheap.threads[0], caller);
    EXPECT_EQ (cheap.threads[1], caller);

    ThreadRecorder costly (true);
    cmn::ChannelRenderer costlyHandle (costly);
    for (int i = 0; i < 3; ++i)
    {
        costly.clear();
        costlyHandle.render (buffer);
    }
    EXPECT_NE (costly.threads[0], costly.threads[1]);
}

namespace
{
/** Keeps the calling thread, and the threads it starts, on one CPU while alive. */
class PinnedToOneCpu
{
public:
    PinnedToOneCpu()
    {
        pthread_getaffinity_np (pthread_self(), sizeof (previous), &previous);
        cpu_set_t one;
        CPU_ZERO (&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &previous))
            {
                CPU_SET (cpu, &one);
                break;
            }
        pinned = pthread_setaffinity_np (pthread_self(), sizeof (one), &one) == 0;
    }
    ~PinnedToOneCpu() { pthread_setaffinity_np (pthread_self(), sizeof (previous), &previous); }

    bool pinned = false;

private:
    cpu_set_t previous;
};
} // namespace

// Where the workers share the caller's CPU, a woken worker of higher priority runs at once
// and takes every job of the batch before the caller gets to one. Such batches must still be
// measured, or a cheap block never learns that it should render inline.
TEST (ChannelRenderer, BatchesTakenWholeByAWorkerAreMeasured)
{
    ASSERT_EQ (cmn::ChannelRenderer::getPoolThreadCount(), 0);
    PinnedToOneCpu pin;
    if (! pin.pinned)
        GTEST_SKIP() << "cannot pin this thread";

    const auto caller = std::this_thread::get_id();
    ThreadRecorder cheap (false);
    cmn::ChannelRenderer handle (cheap); // the pool's workers start on this thread's CPU
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 5; ++i)
        handle.render (buffer);

    EXPECT_GE (handle.getSecondsPerSample(), 0.0);
    EXPECT_EQ (cheap.threads[0], caller);
    EXPECT_EQ (cheap.threads[1], caller);
}
