/*
 * Shows up to two level bars under an overlay image scaled to the component. On each tick,
 * updateLevels makes the number of bars match the measured channel count, capped at maxBars. It
 * takes each channel's deposited level through LevelFader's shared helpers and repaints a bar only
 * on a visible change. resized splits the width into equal slots. paintOverChildren rescales the
 * overlay only when the size changes and draws it above the bars.
 */
#include "framework/meters/CompactLevelMeter.h"

#include "framework/resources/ImageResizer.h"
#include "framework/meters/LevelFader.h"
#include "framework/resources/MeterImages.h"

namespace cmn
{
CompactLevelMeter::LevelBar::LevelBar (CompactLevelMeter& owner) : meter (owner)
{
    setInterceptsMouseClicks (false, false);
}

void CompactLevelMeter::LevelBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (barBackgroundColour));
    const float w = (float) getWidth(), h = (float) getHeight();
    // Level is capped at 1. With h = 100 and level 0.3, top is 70 and the lit band is 70..100. A
    // negative level puts top below h, so jmin makes it h and the band empty.
    const float l = juce::jmin (level, 1.0f);
    const float top = juce::jmin (h, h - h * l);
    const juce::Rectangle<float> lit (0.0f, top, w, h - top);
    if (! lit.isEmpty() && meter.gradient.isValid())
    {
        juce::Graphics::ScopedSaveState s (g);
        // The gradient is stretched over the whole bar and only clipped, so each height always
        // shows the same colour whatever the level.
        g.reduceClipRegion (lit.getSmallestIntegerContainer());
        g.drawImage (meter.gradient, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit);
    }
    // nextBarState sets clip to 1 and then decays it on later ticks, so the red mark stays until
    // the value falls to 0.5.
    if (clip > 0.5f)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, 4.0f)));
    }
}

CompactLevelMeter::CompactLevelMeter (LevelMeasurer* m, juce::Rectangle<int> designRect, juce::Rectangle<double> rel)
    : measurer (m), design (designRect), relative (rel)
{
    setOpaque (true);
    overlay = MeterImages::compactMeterOverlay();
    gradient = MeterImages::verticalBarGradient();
    // A null measurer is accepted; the meter then never gets a channel and shows no bars.
    if (measurer != nullptr)
        measurer->addClient (this);
    updateTimer.startTimer (updateIntervalMs);
}

CompactLevelMeter::~CompactLevelMeter()
{
    // The timer stops first, so no tick runs while the measurer detaches or the bars go away.
    updateTimer.stopTimer();
    if (measurer != nullptr)
        measurer->removeClient (this);
    bars.clear();
}

void CompactLevelMeter::updateLevels()
{
    const int wanted = juce::jmin (maxBars, getNumChannels());
    bool changed = false;
    while (bars.size() < wanted)
    {
        // Z-order 0 puts each new bar at the back.
        addAndMakeVisible (bars.add (new LevelBar (*this)), 0);
        changed = true;
    }
    while (bars.size() > wanted)
    {
        bars.removeLast();
        changed = true;
    }

    for (int i = 0; i < bars.size(); ++i)
    {
        auto* bar = bars[i];
        const auto next = LevelFader::nextBarState (LevelFader::takeSlotDb (*this, i), { bar->level, bar->clip });
        // Only a visible change costs a repaint.
        const bool repaintBar = juce::roundToInt (next.level * 100.0f) != juce::roundToInt (bar->level * 100.0f);
        bar->level = next.level;
        bar->clip = next.clip;
        if (repaintBar)
            bar->repaint();
    }
    if (changed)
        resized();
}

void CompactLevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void CompactLevelMeter::paintOverChildren (juce::Graphics& g)
{
    if (! overlay.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;
    if (overlayAtSize.getWidth() != getWidth() || overlayAtSize.getHeight() != getHeight())
        overlayAtSize = resizeImageHighQuality (overlay, getWidth(), getHeight());
    g.drawImageAt (overlayAtSize, 0, 0);
}

void CompactLevelMeter::resized()
{
    const int n = bars.size();
    if (n == 0)
        return;
    // Slots use integer division, so leftover pixels stay empty. Width 21 with two bars gives
    // slots of 10 and bars 6 wide at x = 2 and x = 12. A slot under 5 wide, or a height under 3,
    // gives a zero-size bar.
    const int slotWidth = getWidth() / n;
    const int h = getHeight();
    int used = 0;
    for (auto* bar : bars)
    {
        const int slot = juce::jmin (getWidth() - used, slotWidth);
        bar->setBounds (used + 2, 1, slot < 5 ? 0 : slot - 4, h < 3 ? 0 : h - 2);
        used += slot;
    }
}

} // namespace cmn
