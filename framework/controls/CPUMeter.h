#pragma once

#include "framework/controls/StatusBarButton.h"
#include "plugin_base/ui/VBlankTimer.h"

#include <array>
#include <cstdint>

namespace cmn
{
/** Status-bar button showing the processor's load in percent. It samples the load every 500 ms
    into a recent history and every second into a long one, whether or not its popup is open;
    the popup draws both as graphs. Message thread only. */
class CPUMeter : public StatusBarButton
{
public:
    /** A ring of load samples in percent; sample n sits at n & (capacity - 1). */
    template <int capacity>
    struct History
    {
        static_assert ((capacity & (capacity - 1)) == 0, "a power of two");
        std::array<float, (size_t) capacity> samples {};
        std::int64_t count = 0;

        void write (float value) noexcept { samples[(size_t) (count++ & (capacity - 1))] = value; }
        /** Sample number n, or 0 when it is not (or no longer) held. */
        float read (std::int64_t n) const noexcept
        {
            return (n < 0 || n >= count || n < count - capacity) ? 0.0f : samples[(size_t) (n & (capacity - 1))];
        }
        static constexpr int size = capacity;
    };
    using RecentHistory = History<256>;
    using LongHistory = History<512>;

    class CPUHistoryGraph;
    class CPUMeterPopup;

    CPUMeter (juce::Component& owner, PluginProcessor& processor);
    ~CPUMeter() override;

    std::unique_ptr<juce::Component> createPopup() override;

    /** Called after each sample written, with its number. */
    std::function<void (std::int64_t)> onRecentSample, onLongSample;

    const RecentHistory& getRecentHistory() const noexcept { return recentHistory; }
    const LongHistory& getLongHistory() const noexcept { return longHistory; }

    /** One tick of each timer, for tests and for the timers themselves. */
    void sampleLoad();
    void sampleLongHistory();

    /** The source of the load proportion; the processor's load measurer unless replaced. */
    std::function<double()> loadSource;

    static constexpr int recentIntervalMs = 500;
    static constexpr int longIntervalMs = 1000;

private:
    // On the window's v-blanks, which come anyway: the meter adds no timer wake-ups of its own.
    kvb::VBlankTimer recentTimer { *this, [this] { sampleLoad(); } };
    kvb::VBlankTimer longTimer { *this, [this] { sampleLongHistory(); } };
    juce::CriticalSection historyLock;
    RecentHistory recentHistory;
    LongHistory longHistory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
};

/** A load graph of the N samples before the newest one, as a filled curve. */
class CPUMeter::CPUHistoryGraph : public juce::Component
{
public:
    using Reader = std::function<float (std::int64_t)>;
    using Counter = std::function<std::int64_t()>;

    CPUHistoryGraph (int numPoints, Reader read, Counter count);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

private:
    const int numPoints;
    Reader read;
    Counter count;
    juce::Rectangle<float> plotArea;
    juce::Path clipPath;
};

/** The popup: the recent graph (200 points) and the five-minute graph (300 points). */
class CPUMeter::CPUMeterPopup : public juce::Component
{
public:
    CPUMeterPopup (const RecentHistory& recent, const LongHistory& longTerm);
    ~CPUMeterPopup() override;

    /** Called first thing in the destructor. */
    std::function<void()> onClose;

    CPUHistoryGraph& getRecentGraph() noexcept { return *recentGraph; }
    CPUHistoryGraph& getLongGraph() noexcept { return *longGraph; }

    void resized() override;

    static constexpr int width = 212, height = 150;

private:
    juce::Label recentLabel { {}, "CPU usage recent" }, longLabel { {}, "CPU usage last 5 minutes" };
    std::unique_ptr<CPUHistoryGraph> recentGraph, longGraph;
};

} // namespace cmn
