#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace cmn
{
/** A scrolling level line: every 4 ms it samples a level in dB and keeps one reading per pixel
    of its width; the newest reading sits at the left edge and older ones move right at
    250 px/s. Laid out on the message thread, updated once per frame on the GL thread. */
class LevelMeterTimeline
{
public:
    using Sampler = std::function<float()>;
    /** Milliseconds from a monotonic counter; the high-resolution counter unless a test injects one. */
    using Clock = std::function<double()>;

    static constexpr double sampleIntervalMs = 4.0;
    static constexpr double pixelsPerSecond = 250.0;
    static constexpr float cornerRadius = 10.0f;

    explicit LevelMeterTimeline (Sampler sampler, Clock clock = {});

    /** Message thread. The history grows to a wider width at the next update, never here: the
        GL thread shifts it meanwhile. */
    void setBounds (juce::Rectangle<int> bounds, juce::Range<float> levelRangeDb);

    /** GL thread, once per frame: samples when 4 ms have passed and returns the current path. */
    const juce::Path& update();

    int getHistorySize() const noexcept { return (int) history.size(); }

private:
    struct Reading
    {
        double timeSeconds = 0.0;
        float levelDb = 0.0f;
    };

    Sampler sampler;
    Clock clock;
    std::vector<Reading> history { Reading {} };
    double lastSampleMs = 0.0;
    juce::Path path;

    juce::CriticalSection lock; // bounds and range
    juce::Rectangle<int> bounds;
    juce::Range<float> range { -100.0f, 12.0f };
};

} // namespace cmn
