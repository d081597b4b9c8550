#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "plugin_base/dsp/LevelDetector.h"

namespace gsc
{

/** The noise gate's decision path: an envelope follower on the side chain, an
    open / holding / closed state machine and a second follower that turns the
    decision into a smooth gain curve. Audio thread, except prepare. */
class GateCore
{
public:
    enum State : int
    {
        open = 0,
        holding = 1,
        closed = 2
    };

    /** Sizes the buffers for blocks of up to maxBlockSize samples and starts closed. Allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Envelope follower times, and the gain curve's attack and release, in ms. */
    void setTimes (float attackMs, float releaseMs);

    void setThreshold (float linearThreshold) noexcept { threshold = linearThreshold; }
    void setHoldTime (float ms) noexcept { holdTimeMs = ms; }

    /** Fills the gain curve for numSamples side-chain samples (at most the prepared size). */
    void process (const float* sideChain, int numSamples) noexcept;

    /** The gain curve of the last process call. */
    const float* getGain() const noexcept { return curve.getReadPointer (0); }

    int getState() const noexcept { return state; }

private:
    juce::AudioBuffer<float> curve; // the envelope, then the gain curve
    float threshold = 0.0f;
    float holdTimeMs = 0.0f;
    kvb::LevelDetector envelopeDetector;
    kvb::LevelDetector gainDetector;
    float lastEnvelope = 0.0f;
    int state = closed;
    // Counted in double: summing a float step of 1/48 ms loses about 6 samples over a
    // 500 ms hold, and the gate would close before its hold time.
    double holdCounterMs = 0.0;
    float msPerSample = 1000.0f / 48000.0f;
};

} // namespace gsc
