#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvb
{
/** Linear glide of one control value towards its target over a fixed number of
    samples, landing exactly on the target. Audio thread; no allocation. */
class LinearRamp
{
public:
    /** Ramp length in samples; 0 makes every new target a jump. */
    void setRampLength (int samples) noexcept { stepsToTarget = std::max (0, samples); }

    /** Starts a glide to the new target unless it is practically the present one. A
        non-finite target is ignored: it would stay in the ramp past any reset. */
    void setTarget (float newTarget) noexcept
    {
        if (! std::isfinite (newTarget))
            return;
        const auto diff = std::abs (newTarget - target);
        if (diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (target)))
            return;

        if (stepsToTarget <= 0)
        {
            current = target = newTarget;
            countdown = 0;
            return;
        }
        target = newTarget;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    /** Jumps to the target (or to a given value) and stops any glide. */
    void reset() noexcept
    {
        current = target;
        countdown = 0;
    }
    void reset (float value) noexcept
    {
        if (std::isfinite (value))
            target = value;
        current = target;
        countdown = 0;
    }

    bool isRamping() const noexcept { return countdown > 0; }

    /** Advances one sample and returns the new value. */
    float advance() noexcept
    {
        if (countdown <= 0)
            return current;
        if (--countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};
} // namespace kvb
