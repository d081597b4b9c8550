#include <gtest/gtest.h>

#include "framework/audio/FftAnalyser.h"
#include "support/ThreadNames.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

using Analyser = cmn::FftAnalyser<float>;

namespace
{
template <typename Condition>
bool waitUntil (Condition&& done, int timeoutMs = 5000)
{
    for (int waited = 0; ! done() && waited < timeoutMs; waited += 2)
        juce::Thread::sleep (2);
    return done();
}

std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    return points;
}

/** CPU time in ms of every thread of this process named "analyzer", by thread id. */
std::map<int, double> analyserCpuMs()
{
    std::map<int, double> result;
    const double ticksPerMs = (double) sysconf (_SC_CLK_TCK) / 1000.0;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        if (! stat.contains ("(analyzer)"))
            continue;
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        // After the name: state is field 0, utime 11 and stime 12.
        result[entry.getFileName().getIntValue()] = (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticksPerMs;
    }
    return result;
}
} // namespace

TEST (FftAnalyser, FrameSizeRingAndIdleWaitFollowTheRateAndBlock)
{
    Analyser::Ptr a (new Analyser());
    EXPECT_EQ (a->getThreadName(), "analyzer");
    EXPECT_FALSE (a->isThreadRunning());

    struct Case
    {
        double rate;
        int block, n, capacity;
    };
    for (auto c : { Case { 44100.0, 512, 4096, 44100 }, Case { 48000.0, 512, 4096, 48000 }, Case { 96000.0, 512, 12000, 96000 },
                    Case { 8000.0, 4096, 4096, 2 * 4096 + 2 * 4096 }, Case { 48000.0, 0, 4096, 48000 } })
    {
        a->prepare (c.rate, c.block);
        EXPECT_TRUE (a->isThreadRunning());
        EXPECT_EQ (a->getFftSize(), c.n) << c.rate;
        EXPECT_EQ (a->getRingCapacity(), c.capacity) << c.rate << " " << c.block;
    }
    a->stopThread (1000);
    EXPECT_FALSE (a->isThreadRunning());

    Analyser unprepared;
    juce::AudioBuffer<float> block (1, 64);
    block.clear();
    unprepared.pushSamples (block, 1); // ignored: no ring yet
    EXPECT_EQ (unprepared.getFramesTaken(), 0);
}

TEST (FftAnalyser, FramesOverlapByHalfAndFullRingsOrLastListenersDiscard)
{
    Analyser::Ptr a (new Analyser());
    Analyser::Listener listener;
    a->addListener (&listener);
    EXPECT_EQ (listener.analyser, a.get());
    EXPECT_EQ (a->getReferenceCount(), 2) << "the record keeps the analyser alive";
    // A long block makes the idle feed wait a second, so nothing but our samples arrives.
    a->prepare (48000.0, 48000);

    juce::AudioBuffer<float> block (2, 2048);
    block.clear();
    // 8192 samples make three half-overlapping frames of 4096; the first is skipped.
    for (int i = 0; i < 4; ++i)
        a->pushSamples (block, 2);
    EXPECT_TRUE (waitUntil ([&] { return a->getFramesTaken() >= 3; }));
    juce::Thread::sleep (20);
    EXPECT_EQ (a->getFramesTaken(), 3);
    EXPECT_TRUE (listener.takeNewData());
    EXPECT_FALSE (listener.takeNewData());

    juce::AudioBuffer<float> huge (1, a->getRingCapacity());
    huge.clear();
    a->pushSamples (huge, 1);
    juce::Thread::sleep (20);
    EXPECT_EQ (a->getFramesTaken(), 3) << "a block as large as the free space is dropped whole";

    // Two frames' worth waits in the ring until the last listener leaves and discards it.
    a->stopThread (1000);
    juce::AudioBuffer<float> twoFrames (1, 8000);
    twoFrames.clear();
    a->pushSamples (twoFrames, 1);
    a->removeListener (&listener);
    EXPECT_EQ (listener.analyser, nullptr);
    EXPECT_EQ (a->getNumListeners(), 0);
    a->startThread();
    juce::Thread::sleep (30);
    EXPECT_EQ (a->getFramesTaken(), 3);
    a->stopThread (1000);
}

TEST (FftAnalyser, SineOnABinCentreAveragesToMinus6dBAndThePathShowsIt)
{
    Analyser::Ptr a (new Analyser());
    auto listener = std::make_unique<Analyser::Listener> (a.get());
    const double rate = 44100.0;
    a->prepare (rate, 44100);
    const int n = 4096, bin = 40; // the first bin of its pixel column
    const double f = bin * rate / n;

    // Skipped first frame plus five averaged ones: 7 hops of 2048.
    juce::AudioBuffer<float> block (1, 2048);
    int written = 0;
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 2048; ++i)
            block.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * (written + i) / rate));
        written += 2048;
        a->pushSamples (block, 1);
        ASSERT_TRUE (waitUntil ([&] { return a->getFramesTaken() >= juce::jmax (0, (written - n) / 2048 + 1); }));
    }

    const juce::Rectangle<float> area (0.0f, 0.0f, 1200.0f, 600.0f);
    juce::Path path;
    ASSERT_TRUE (listener->buildPath (path, area, 0.0f, 20.0f, 20000.0f, -96.0f, 12.0f));
    const float column = std::round (1200.0f * (float) (std::log (f / 20.0) / std::log (1000.0)));
    float peakDb = -200.0f;
    for (auto p : pathPoints (path))
        if (std::abs (p.x - column) < 0.5f)
            peakDb = -96.0f + (600.0f - p.y) * 108.0f / 600.0f;
    EXPECT_NEAR (peakDb, -6.02f, 0.1f);

    listener.reset();
    EXPECT_EQ (a->getReferenceCount(), 1) << "deleting the record leaves the analyser";
    EXPECT_EQ (a->getNumListeners(), 0);
}

TEST (FftAnalyser, SpectrumPathColumnsAndFrequencyLimits)
{
    Analyser::Ptr a (new Analyser());
    a->prepare (44100.0, 512);
    a->stopThread (1000); // an empty average: every bin lies on the floor

    const juce::Rectangle<float> area (10.0f, 20.0f, 300.0f, 100.0f);
    juce::Path path;
    a->buildSpectrumPath (path, area, 0.0f, 20.0f, 20000.0f, -96.0f, 12.0f);
    auto points = pathPoints (path);
    ASSERT_GE (points.size(), 4u);
    EXPECT_EQ (points[0], juce::Point<float> (10.0f, 120.0f)) << "starts at the bottom left";
    EXPECT_EQ (points[1], juce::Point<float> (10.0f, 120.0f)) << "the first bin adds the left edge";
    EXPECT_EQ (points[2].x, 13.0f) << "bins 0 and 1 lie below 20 Hz; bin 2 (21.5 Hz) is column 3";
    EXPECT_EQ (points.back().x, 310.0f) << "the last bin under 20 kHz is the last column";
    for (size_t i = 3; i < points.size(); ++i)
    {
        EXPECT_GT (points[i].x, points[i - 1].x) << "one point per column";
        EXPECT_EQ (points[i].y, 120.0f);
    }

    // A range beyond Nyquist runs on at the floor up to the maximum frequency.
    a->buildSpectrumPath (path, area, 0.0f, 20.0f, 40000.0f, -96.0f, 12.0f);
    points = pathPoints (path);
    EXPECT_NEAR (points.back().x, 310.0f, 1.0f);
    EXPECT_EQ (points.back().y, 120.0f);
}

TEST (FftAnalyser, WorkersWithoutListenersSleepAndMakeNoFrames)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] { { 44100.0, 512 }, { 8000.0, 4096 }, { 48000.0, 0 } };
    std::vector<Analyser::Ptr> analysers;
    for (auto c : cases)
    {
        analysers.push_back (new Analyser());
        analysers.back()->prepare (c.rate, c.block);
    }

    juce::Thread::sleep (50); // the workers name themselves once running
    const auto before = analyserCpuMs();
    juce::Thread::sleep (1500);
    const auto after = analyserCpuMs();
    ASSERT_EQ (after.size(), 3u);
    ASSERT_EQ (before.size(), 3u);
    for (auto [tid, ms] : after)
        EXPECT_LT (ms - before.at (tid), 5.0) << "a worker nobody listens to sleeps";
    for (size_t i = 0; i < analysers.size(); ++i)
        EXPECT_EQ (analysers[i]->getFramesTaken(), 0) << cases[i].rate << ": no silent frames for nobody";

    // A listener wakes the worker; audio then forms frames without any signal from the pusher.
    Analyser::Listener listener (analysers[0].get());
    juce::AudioBuffer<float> block (1, 4096);
    block.clear();
    analysers[0]->pushSamples (block, 1);
    analysers[0]->pushSamples (block, 1);
    EXPECT_TRUE (waitUntil ([&] { return analysers[0]->getFramesTaken() >= 3; }));
}

TEST (FftAnalyser, SilenceAfterAudioSinksTheCurveThenTheFramesStop)
{
    Analyser::Ptr a (new Analyser());
    Analyser::Listener listener (a.get());
    a->prepare (44100.0, 512);
    juce::Thread::sleep (300);
    EXPECT_EQ (a->getFramesTaken(), 0) << "the average starts flat: no silence to feed";

    juce::AudioBuffer<float> block (1, 2048);
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 2048; ++i)
            block.setSample (0, i, 0.5f * (float) std::sin (0.1 * (b * 2048 + i)));
        a->pushSamples (block, 1);
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (waitUntil ([&] { return a->getFramesTaken() >= 7; }));

    // The audio stops: silent frames sink the curve to the floor, then no more frames come.
    const juce::Rectangle<float> area (0.0f, 0.0f, 400.0f, 108.0f);
    juce::Path path;
    const auto atFloor = [&]
    {
        listener.buildPath (path, area, 0.0f, 20.0f, 20000.0f, -96.0f, 12.0f);
        return path.getBounds().getY() >= 107.0f;
    };
    EXPECT_TRUE (waitUntil (atFloor, 5000)) << "silence sinks the curve";
    juce::Thread::sleep (300);
    const int settled = a->getFramesTaken();
    juce::Thread::sleep (700);
    EXPECT_EQ (a->getFramesTaken(), settled) << "a flat average makes no more frames";
    EXPECT_GT (settled, 8);
}

// A running device with nothing plugged in sends blocks of silence (or of a constant offset) all
// the time: once the average holds only such frames, listeners hear of no new data, so the
// displays draw nothing, while a change in the input is news again at once.
TEST (FftAnalyser, ASteadyInputStopsTheNewsOnceTheAverageSettles)
{
    Analyser::Ptr a (new Analyser());
    Analyser::Listener listener (a.get());
    a->prepare (44100.0, 512);

    // One hop (2048 samples) a block: each block makes one frame. The worker takes each before
    // the next comes, so a slow machine (a sanitizer build) drops none and ends each phase done.
    juce::AudioBuffer<float> block (1, 2048);
    const auto push = [&] (int blocks, float value)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, value);
        for (int b = 0; b < blocks; ++b)
        {
            const int taken = a->getFramesTaken();
            a->pushSamples (block, 1);
            waitUntil ([&] { return a->getFramesTaken() > taken; }, 2000);
        }
    };

    for (const float value : { 0.0f, 0.25f })
    {
        // Settling takes the averager's frames, plus one each side.
        push (2 * (Analyser::Averager::numHeld + 3), value);
        listener.newData = false;
        const int before = a->getFramesTaken();
        push (12, value);
        ASSERT_GE (a->getFramesTaken(), before + 10) << "the frames go on";
        EXPECT_FALSE (listener.newData.load()) << "steady input at " << value << " is no news";
    }

    // Steady input as a device sends it, a 512-sample block every 11.6 ms for a second: the
    // worker looks at the ring at the settled pace (20 times a second, and once per frame), not
    // at the pace of flowing audio (100).
    juce::AudioBuffer<float> small (1, 512);
    for (int i = 0; i < small.getNumSamples(); ++i)
        small.setSample (0, i, 0.25f);
    const auto wakeUpsBefore = threadWakeUps ("analyzer").first;
    for (int b = 0; b < 86; ++b)
    {
        a->pushSamples (small, 1);
        juce::Thread::sleep (11);
    }
    EXPECT_LT (threadWakeUps ("analyzer").first - wakeUpsBefore, 60) << "wake-ups in a second of steady input";
    EXPECT_FALSE (listener.newData.load());

    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.5f * (float) std::sin (0.1 * i));
    a->pushSamples (block, 1);
    a->pushSamples (block, 1);
    EXPECT_TRUE (waitUntil ([&] { return listener.newData.load(); })) << "a change is news";
}

TEST (FftAnalyser, PrepareSwitchesRatesWhileAnotherThreadBuildsPaths)
{
    Analyser::Ptr a (new Analyser());
    Analyser::Listener listener (a.get());
    a->prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread gl ([&]
                    {
                        juce::Path path;
                        while (! stop)
                            listener.buildPath (path, { 0.0f, 0.0f, 800.0f, 300.0f }, 4.0f, 20.0f, 20000.0f, -96.0f, 12.0f);
                    });
    // The host never processes during prepareToPlay: blocks arrive between the prepares.
    juce::AudioBuffer<float> block (2, 256);
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, r.nextFloat() - 0.5f);
    for (int i = 0; i < 10; ++i)
    {
        a->prepare (i % 2 == 0 ? 96000.0 : 48000.0, 256);
        for (int b = 0; b < 100; ++b)
            a->pushSamples (block, 2);
        juce::Thread::sleep (10);
    }
    stop = true;
    gl.join();
    EXPECT_EQ (a->getFftSize(), 4096);
    a->stopThread (1000);
}
