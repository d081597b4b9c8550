#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace kvb
{
/** Silences a signal while the circuit behind it settles after a restart, then fades it back
    in: the audio thread's way of spreading a warm-up over the following blocks instead of
    running it all at once. Audio thread; no allocation. */
class SettlingMute
{
public:
    /** Mutes for `muteSeconds` from now, then fades in over `fadeSeconds`. */
    void start (double sampleRate, double muteSeconds, double fadeSeconds = 0.01) noexcept
    {
        muted = std::max (0, (int) std::ceil (muteSeconds * sampleRate));
        fadeLength = std::max (1, (int) std::ceil (fadeSeconds * sampleRate));
        fadePosition = 0;
    }

    /** Lets the signal through untouched from now on. */
    void stop() noexcept
    {
        muted = 0;
        fadePosition = fadeLength;
    }

    bool isActive() const noexcept { return muted > 0 || fadePosition < fadeLength; }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        int i = 0;
        const int silent = std::min (muted, n);
        if (silent > 0)
        {
            buffer.clear (0, silent);
            muted -= silent;
            i = silent;
        }
        if (i < n && fadePosition < fadeLength)
        {
            const int fade = std::min (n - i, fadeLength - fadePosition);
            const float from = (float) fadePosition / (float) fadeLength;
            const float to = (float) (fadePosition + fade) / (float) fadeLength;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGainRamp (c, i, fade, from, to);
            fadePosition += fade;
        }
    }

private:
    int muted = 0;
    int fadeLength = 1;
    int fadePosition = 1;
};

} // namespace kvb
