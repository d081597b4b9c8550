#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/audio/LevelMeasurer.h"
#include "plugin_base/ui/VBlankTimer.h"

namespace cmn
{
/** One of the compact strip's vertical meters: up to two bars that follow a measurer every
    40 ms under a drawn overlay, painted by JUCE. The strip holds it as its LevelMeter and
    places it by its relative rectangle. Message thread. */
class CompactLevelMeter : public juce::Component,
                          public LevelMeasurer::Client
{
public:
    static constexpr int maxBars = 2;
    static constexpr int updateIntervalMs = 40;
    static constexpr juce::uint32 backgroundColour = 0xff171717;
    static constexpr juce::uint32 barBackgroundColour = 0xff1c2126;

    /** One channel: the vertical gradient up to the level, a red clip mark at the top. */
    class LevelBar : public juce::Component
    {
    public:
        explicit LevelBar (CompactLevelMeter& owner);
        void paint (juce::Graphics&) override;

        float level = 0.0f, clip = 0.0f;

    private:
        CompactLevelMeter& meter;
    };

    /** `relative` is (x, y, width, height) as fractions of the strip; `design` the meter's own
        rectangle in the strip's image. */
    CompactLevelMeter (LevelMeasurer* measurer, juce::Rectangle<int> design, juce::Rectangle<double> relative);
    ~CompactLevelMeter() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Takes the levels deposited since the last tick; the timer calls it. */
    void updateLevels();

    int getNumBars() const noexcept { return bars.size(); }
    LevelBar* getBar (int i) const noexcept { return bars[i]; }
    juce::Rectangle<double> getRelativePlacement() const noexcept { return relative; }
    juce::Rectangle<int> getDesignRectangle() const noexcept { return design; }

private:
    LevelMeasurer::Ptr measurer;
    const juce::Rectangle<int> design;
    const juce::Rectangle<double> relative;
    juce::Image overlay, gradient, overlayAtSize;
    juce::OwnedArray<LevelBar> bars;
    // On the window's v-blanks, which come anyway: no timer wake-ups of its own.
    kvb::VBlankTimer updateTimer { *this, [this] { updateLevels(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactLevelMeter)
};

} // namespace cmn
