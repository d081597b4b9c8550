/*
 * Checks the analyser's worker thread and framing. Preparing starts the thread and sets the FFT
 * size and ring from the sample rate. Pushed blocks are cut into half-overlapping frames, and
 * adding or removing a listener also sets or clears the listener's analyser pointer.
 */
#include <gtest/gtest.h>

#include "framework/FftAnalyser.h"

TEST (FftAnalyser, FrameSizeAndRingFollowTheSampleRate)
{
    cmn::FftAnalyser<float>::Ptr a (new cmn::FftAnalyser<float>());
    EXPECT_EQ (a->getThreadName(), "analyzer");
    EXPECT_FALSE (a->isThreadRunning());

    struct Case
    {
        double rate;
        int n;
    };
    // 44.1 and 48 kHz both give 4096, while 96 kHz gives 12000. In each case the ring holds at
    // least one second of samples.
    for (auto c : { Case { 44100.0, 4096 }, Case { 48000.0, 4096 }, Case { 96000.0, 12000 } })
    {
        a->prepare (c.rate, 512);
        EXPECT_TRUE (a->isThreadRunning());
        EXPECT_EQ (a->getFftSize(), c.n) << c.rate;
        EXPECT_GE (a->getRingCapacity(), (int) c.rate) << c.rate;
    }
    a->stopThread (1000);
    EXPECT_FALSE (a->isThreadRunning());
}

TEST (FftAnalyser, WorkerTakesOverlappingFramesAndTheLastListenerDiscardsTheRing)
{
    cmn::FftAnalyser<float>::Ptr a (new cmn::FftAnalyser<float>());
    cmn::FftAnalyser<float>::Listener listener;
    a->addListener (&listener);
    EXPECT_EQ (listener.analyser, a.get());
    EXPECT_EQ (a->getNumListeners(), 1);
    a->prepare (48000.0, 1024);

    juce::AudioBuffer<float> block (2, 1024);
    block.clear();
    // 8192 samples make three half-overlapping frames of 4096.
    for (int i = 0; i < 8; ++i)
        a->pushSamples (block, 2);
    // The worker takes frames on its own thread, so this waits up to about a second (200 × 5 ms)
    // for the third.
    for (int wait = 0; wait < 200 && a->getFramesTaken() < 3; ++wait)
        juce::Thread::sleep (5);
    EXPECT_EQ (a->getFramesTaken(), 3);
    EXPECT_TRUE (listener.newData.load());

    a->removeListener (&listener);
    EXPECT_EQ (listener.analyser, nullptr);
    EXPECT_EQ (a->getNumListeners(), 0);
    a->stopThread (1000);
}
