#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The two inputs every speed benchmark renders, so that the figures of the whole board and
// of each block describe the same signal.
namespace bench_signals
{
enum class Kind
{
    pluck = 0, // a plucked string: level-dependent stages see loud attacks and quiet tails
    sine = 1   // a steady tone at a constant, moderately hot level
};

inline const char* name (Kind kind) { return kind == Kind::pluck ? "pluck" : "sine"; }

/** One second of the signal at the given rate, the same in every channel. The pluck is a
    196 Hz string with two overtones decaying over a repeated half second. */
inline juce::AudioBuffer<float> make (Kind kind, double rate, int channels)
{
    const int n = (int) rate;
    juce::AudioBuffer<float> source (channels, n);
    const auto w = juce::MathConstants<float>::twoPi * 196.0f;
    for (int i = 0; i < n; ++i)
    {
        float x;
        if (kind == Kind::pluck)
        {
            const auto t = (float) std::fmod ((double) i / rate, 0.5);
            x = 0.5f * std::exp (-6.0f * t) * std::sin (w * t)
                + 0.15f * std::exp (-12.0f * t) * std::sin (2.0f * w * t)
                + 0.05f * std::exp (-20.0f * t) * std::sin (3.0f * w * t);
        }
        else
        {
            x = 0.3f * std::sin (w * (float) ((double) i / rate));
        }
        for (int ch = 0; ch < channels; ++ch)
            source.setSample (ch, i, x);
    }
    return source;
}

/** Copies the next block of a looping source into buffer. */
inline void nextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& buffer, int& position)
{
    const int n = buffer.getNumSamples();
    if (position + n > source.getNumSamples())
        position = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, source, ch % source.getNumChannels(), position, n);
    position += n;
}
} // namespace bench_signals
