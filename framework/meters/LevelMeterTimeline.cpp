/*
 * Samples a level through the injected sampler at most once per 4 ms of the injected clock and
 * shifts each sample into a history whose front is the newest reading. Each time a sample is
 * taken, the path is rebuilt from that history; between samples, update returns the previous path
 * unchanged. Bounds and range are written and read under a lock. The history, the path and the
 * sampling time are touched only by update.
 */
#include "framework/meters/LevelMeterTimeline.h"

namespace cmn
{
LevelMeterTimeline::LevelMeterTimeline (Sampler s, Clock c)
    : sampler (std::move (s)), clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

void LevelMeterTimeline::setBounds (juce::Rectangle<int> newBounds, juce::Range<float> levelRangeDb)
{
    const juce::ScopedLock sl (lock);
    bounds = newBounds;
    range = levelRangeDb;
}

const juce::Path& LevelMeterTimeline::update()
{
    const double now = clock();
    // The first call only starts the clock: now minus itself is below the interval, so the first
    // sample comes one interval later.
    if (lastSampleMs == 0.0)
        lastSampleMs = now;
    if (now - lastSampleMs < sampleIntervalMs)
        return path;
    lastSampleMs = now;

    path.clear();
    if (! sampler)
        return path;
    const float level = sampler();

    juce::Rectangle<int> b;
    juce::Range<float> r;
    {
        const juce::ScopedLock sl (lock);
        b = bounds;
        r = range;
    }

    // One reading per pixel; new readings copy the oldest one.
    if ((size_t) b.getWidth() > history.size())
        history.resize ((size_t) b.getWidth(), history.back());

    // Shifts every reading one slot to the right, dropping the last one, so that front can take
    // the newest reading.
    std::move_backward (history.begin(), history.end() - 1, history.end());
    const double nowSeconds = now / 1000.0;
    history.front() = { nowSeconds, level };

    if (b.getWidth() <= 0 || b.getHeight() <= 0 || r.isEmpty())
        return path;

    const float top = (float) b.getY(), bottom = (float) b.getBottom();
    const int right = b.getRight();
    // Maps the range start to the bottom edge and the range end to the top, rounded to whole
    // pixels: with a range of -100..12 over y 0..112, 0 dB gives 112 + 100 × (0 − 112) / 112 = 12.
    auto yOf = [&] (float db) { return (float) juce::roundToInt (bottom + (db - r.getStart()) * (top - bottom) / r.getLength()); };

    float lastY = yOf (history.front().levelDb);
    int lastX = b.getX();
    path.startNewSubPath ((float) lastX, lastY);
    // A zero time marks a slot that was never sampled, so the line ends there.
    for (size_t k = 1; k < history.size() && history[k].timeSeconds != 0.0; ++k)
    {
        // A reading 0.1 s old, with a left edge of 10, lands at 0.1 × 250 + 10 = 35. A reading
        // that lands on the same pixel as the previous point adds nothing.
        const int x = juce::roundToInt ((nowSeconds - history[k].timeSeconds) * pixelsPerSecond + b.getX());
        if (x > right)
            break;
        if (x != lastX)
        {
            lastX = x;
            lastY = yOf (history[k].levelDb);
            path.lineTo ((float) x, lastY);
        }
    }
    // Carries the last level flat to the right edge, so the line always spans the full width.
    path.lineTo ((float) right, lastY);

    if (cornerRadius >= 1.0f)
        path = path.createPathWithRoundedCorners (cornerRadius);
    return path;
}

} // namespace cmn
