#pragma once

namespace kvb
{

/** One-pole attack/release envelope follower for float signals. Times are in
    milliseconds. The side (attack or release) used for a sample is the
    direction of the previous step. prepare allocates; the rest is real-time safe. */
class LevelDetector
{
public:
    LevelDetector() = default;
    virtual ~LevelDetector() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void setAttackRelease (float attackMs, float releaseMs);

    virtual float processSample (float x) noexcept
    {
        const auto c = rising ? attackCoeff : releaseCoeff;
        const auto next = envelope + (x - envelope) * c;
        rising = next > envelope;
        envelope = next;
        return next;
    }

    /** Rectifies and averages the input channels into output, then runs the
        envelope over it in place. */
    void process (const float* const* input, int numChannels, int numSamples, float* output) noexcept;

    float getEnvelope() const noexcept { return envelope; }
    void setEnvelope (float value) noexcept { envelope = value; }
    void reset() noexcept
    {
        envelope = 0.0f;
        rising = true;
    }

private:
    float coefficientFor (float timeMs) const noexcept;

    float timeScale = -1000.0f / 48000.0f;
    float envelope = 0.0f;
    bool rising = true;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
};

} // namespace kvb
