/*
 * A timer samples the load, clamps it to 0..1, smooths it with a ballistics filter and stores it
 * rounded to hundredths in value, which the progress bar reads.
 */
#include "plugin_base/ui/CPUMeter.h"

#include <cmath>

namespace kvb
{
CPUMeter::CPUMeter (const std::atomic<double>& source, int periodMs, double attackMs, double releaseMs,
                    juce::dsp::BallisticsFilterLevelCalculationType levelType)
    : loadSource (source)
{
    lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
    setLookAndFeel (lookAndFeel.get());
    // One filter step per timer tick: the tick rate is the filter's sample rate.
    filter.prepare ({ 1000.0 / juce::jmax (1, periodMs), 1, 1 });
    filter.setAttackTime (attackMs);
    filter.setReleaseTime (releaseMs);
    filter.setLevelCalculationType (levelType);
    addAndMakeVisible (bar);
    startTimer (periodMs);
}

CPUMeter::~CPUMeter()
{
    stopTimer();
    // Detached before the owned look-and-feel member is destroyed after this body.
    setLookAndFeel (nullptr);
}

void CPUMeter::timerCallback()
{
    const double x = juce::jlimit (0.0, 1.0, loadSource.load (std::memory_order_relaxed));
    const double level = filter.processSample (0, x);
    // A level of 0.4567 gives round(45.67) = 46, stored as 0.46.
    value = std::round (level * 100.0) * 0.01;
}

void CPUMeter::resized()
{
    bar.setBounds (getLocalBounds());
}

void CPUMeter::colourChanged()
{
    bar.setColour (juce::ProgressBar::backgroundColourId, findColour (juce::ProgressBar::backgroundColourId));
    bar.setColour (juce::ProgressBar::foregroundColourId, findColour (juce::ProgressBar::foregroundColourId));
}

} // namespace kvb
