#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

/** A steady 1 kHz sine (0.3 peak, stereo, 48 kHz, 512-sample blocks) through a processor on a
    thread of its own, about a block each 10 ms, as a host's audio thread would feed it. The
    processor must be prepared for that rate and block size. Stops and joins at scope end. */
struct ToneFeeder
{
    explicit ToneFeeder (juce::AudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~ToneFeeder()
    {
        stop = true;
        thread.join();
    }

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
                const auto x = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) phase / 48000.0);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
