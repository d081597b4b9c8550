#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kvb
{
/** A bar showing a smoothed processing load (1.0 = all of the available time), in steps of 1 %.
    The load is a double that the audio side writes; the meter only reads it. Message thread. */
class CPUMeter : public juce::Component, public juce::Timer
{
public:
    CPUMeter (const std::atomic<double>& loadSource, int periodMs = 50, double attackMs = 100.0, double releaseMs = 1000.0,
              juce::dsp::BallisticsFilterLevelCalculationType levelType = juce::dsp::BallisticsFilterLevelCalculationType::peak);
    ~CPUMeter() override;

    void timerCallback() override;
    void resized() override;
    void colourChanged() override;

    double getValue() const noexcept { return value; }
    juce::ProgressBar& getBar() noexcept { return bar; }

private:
    double value = 0.0;
    juce::ProgressBar bar { value };
    juce::dsp::BallisticsFilter<double> filter;
    const std::atomic<double>& loadSource;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
};

} // namespace kvb
