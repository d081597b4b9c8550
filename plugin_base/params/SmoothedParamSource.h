#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kvb
{

class FloatParameter;

/** Turns a parameter (or a raw value) into per-sample values for one audio
    block, ramping linearly over rampSeconds when the value changes. Bind in the
    owner's constructor, prepare with the owner, update once per block before
    reading. prepare allocates; update and processBlock are real-time safe. */
class SmoothedParamSource
{
public:
    using Transform = std::function<float (float)>;

    SmoothedParamSource();

    /** Reads from the parameter from now on and jumps to its (transformed) value. */
    void bindParameter (const FloatParameter* parameter);

    /** Reads from a raw value instead; the value must outlive this source. */
    void bindRawValue (const std::atomic<float>* value);

    /** Applied to every source value before smoothing. The next prepare snaps
        through it. Message thread, not while processing. */
    void setTransform (Transform newTransform) { transform = std::move (newTransform); }

    void prepare (double sampleRate, int maximumBlockSize);

    /** Fills the block buffer with n values moving towards transform(value). */
    void processBlock (float value, int n) noexcept;

    /** processBlock with the bound source's current value; nothing without one. */
    void update (int n) noexcept;

    /** True when the last block was ramped and its values differ per sample. */
    bool isSmoothing() const noexcept { return smoothing; }

    /** Per-sample values of the last block (valid while isSmoothing). */
    const float* getBlock() const noexcept { return block; }

    /** The smoother's value after the last block. */
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    void setRampSeconds (double seconds) noexcept { rampSeconds = seconds; }

private:
    float readSource() const noexcept;
    void jumpTo (float value) noexcept;

    Transform transform;
    std::vector<float> storage;
    float* block = nullptr;
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
    bool smoothing = false;
    const std::atomic<float>* rawSource = nullptr;
    const FloatParameter* parameterSource = nullptr;
    double sampleRate = 48000.0;
    double rampSeconds = 0.05;
};

} // namespace kvb
