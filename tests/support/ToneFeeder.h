#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

/** A signal through a processor on a thread of its own (stereo, 48 kHz, 512-sample blocks, about
    a block each 10 ms), as a host's audio thread would feed it: by default a steady 1 kHz sine of
    0.3 peak, or any signal given as a function of the sample index. The processor must be
    prepared for that rate and block size. Stops and joins at scope end. */
struct ToneFeeder
{
    using Signal = std::function<float (long sample)>;

    static float sine1k (long n)
    {
        return 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) n / 48000.0);
    }

    explicit ToneFeeder (juce::AudioProcessor& p, Signal s = sine1k) : processor (p), signal (std::move (s))
    {
        thread = std::thread ([this] { run(); });
    }

    ~ToneFeeder()
    {
        stop = true;
        thread.join();
    }

    /** Blocks fed so far. */
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        long phase = 0;
        while (! stop)
        {
            for (int i = 0; i < 512; ++i, ++phase)
            {
                const auto x = signal (phase);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor.processBlock (block, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioProcessor& processor;
    Signal signal;
    std::atomic<bool> stop { false };
    std::thread thread;
};
