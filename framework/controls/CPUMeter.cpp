/*
 * Samples the processor's load into two ring histories and shows them in a popup of two graphs.
 * The constructor wires the load source and starts two v-blank timers. sampleLoad writes the
 * clamped percent into the recent ring. sampleLongHistory copies the newest recent sample into the
 * long ring and shows it as the button's value text. Both rings are written under historyLock, and
 * onRecentSample and onLongSample repaint the popup's graphs: createPopup hooks them up and the
 * popup's onClose unhooks them.
 */
#include "framework/controls/CPUMeter.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/resources/Themes.h"

namespace cmn
{
CPUMeter::CPUMeter (juce::Component& ownerToUse, PluginProcessor& processor) : StatusBarButton (ownerToUse, {})
{
    // The lambda holds the processor by reference, so the processor must outlive the meter.
    loadSource = [&processor] { return processor.loadMeasurer.getLoadAsProportion(); };
    setIconGlyph (glyph::cpu);
    setTooltip ("CPU usage");
    // The 256-sample recent ring at 500 ms holds 128 s, and the 512-sample long ring at 1000 ms
    // holds 512 s; the popup draws 200 and 300 of them, that is 100 s and 5 minutes.
    recentTimer.startTimer (recentIntervalMs);
    longTimer.startTimer (longIntervalMs);
}

CPUMeter::~CPUMeter()
{
    // The popup's onClose touches the callbacks below.
    closePopup();
    // Stopped before the callbacks are cleared, so no tick can run in between.
    recentTimer.stopTimer();
    longTimer.stopTimer();
    onRecentSample = nullptr;
    onLongSample = nullptr;
}

void CPUMeter::sampleLoad()
{
    // Without a source the load reads as 0; the clamp turns, say, 1.37 into 1.0, so 100%, and 0.42
    // into 42%.
    const auto load = loadSource ? loadSource() : 0.0;
    const auto percent = (float) juce::jlimit (0.0, 1.0, load) * 100.0f;
    const juce::ScopedLock sl (historyLock);
    // The number of the sample about to be written, taken before write increments count.
    const auto n = recentHistory.count;
    recentHistory.write (percent);
    if (onRecentSample)
        onRecentSample (n);
}

void CPUMeter::sampleLongHistory()
{
    float x;
    {
        const juce::ScopedLock sl (historyLock);
        // The long ring does not measure again; it takes recent sample count - 1, or 0 before the
        // first recent sample.
        x = recentHistory.count > 0 ? recentHistory.read (recentHistory.count - 1) : 0.0f;
        const auto n = longHistory.count;
        longHistory.write (x);
        if (onLongSample)
            onLongSample (n);
    }
    // Set after the lock is released; 42.6 rounds to "43%".
    setValueText (juce::String (juce::roundToInt (x)) + "%");
}

std::unique_ptr<juce::Component> CPUMeter::createPopup()
{
    auto popup = std::make_unique<CPUMeterPopup> (recentHistory, longHistory);
    // A SafePointer lets the callbacks skip a popup that has already been deleted.
    juce::Component::SafePointer<CPUMeterPopup> view (popup.get());
    onRecentSample = [view] (std::int64_t)
    {
        if (view != nullptr)
            view->getRecentGraph().repaint();
    };
    onLongSample = [view] (std::int64_t)
    {
        if (view != nullptr)
            view->getLongGraph().repaint();
    };
    // Runs from the popup's destructor; it unhooks both callbacks so that later ticks no longer
    // reach the popup, and does nothing if the meter is already gone.
    popup->onClose = [self = juce::Component::SafePointer<CPUMeter> (this)]
    {
        if (self == nullptr)
            return;
        self->onRecentSample = nullptr;
        self->onLongSample = nullptr;
        self->repaint();
    };
    return popup;
}

//==============================================================================
CPUMeter::CPUHistoryGraph::CPUHistoryGraph (int n, Reader r, Counter c)
    : numPoints (n), read (std::move (r)), count (std::move (c))
{
}

void CPUMeter::CPUHistoryGraph::resized()
{
    // Insets 6 px on each side, clamped at 0, so a 212 x 50 graph plots in 200 x 38 at (6, 6).
    plotArea = juce::Rectangle<int> (6, 6, juce::jmax (getWidth() - 12, 0), juce::jmax (getHeight() - 12, 0)).toFloat();
    clipPath.clear();
    clipPath.addRoundedRectangle (plotArea, 3.75f);
}

void CPUMeter::CPUHistoryGraph::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clipPath);
    g.setColour (findColour (ColourKeys::levelMeterTrack));
    g.fillRect (plotArea);

    const auto x = plotArea.getX(), w = plotArea.getWidth(), h = plotArea.getHeight();
    const auto b = plotArea.getBottom();
    const auto m = w / (float) numPoints;
    // Point i reads sample newest - numPoints + i, covering the numPoints samples before the
    // newest; with count 10 and 200 points, 191 of them are read as 0 and sit on the bottom.
    const auto newest = count() - 1;

    juce::Path curve;
    curve.preallocateSpace (3 * (numPoints + 4));
    curve.startNewSubPath (x, b);
    for (int i = 0; i < numPoints; ++i)
    {
        const auto v = read (newest - numPoints + i);
        // Values are percent: 100 touches the top of the plot area and 0 its bottom.
        curve.lineTo (x + (float) (i + 1) * m, b - h * v / 100.0f);
    }
    // The fill closes a copy down to the bottom; the stroke uses only the open curve.
    auto area = curve;
    area.lineTo (x + w, b);
    area.lineTo (x, b);
    area.closeSubPath();

    const auto colour = findColour (ColourKeys::levelMeterActive);
    // An alpha of 76 out of 255, about 30%.
    g.setColour (colour.withAlpha ((juce::uint8) 76));
    g.fillPath (area);
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

//==============================================================================
CPUMeter::CPUMeterPopup::CPUMeterPopup (const RecentHistory& recent, const LongHistory& longTerm)
{
    recentGraph = std::make_unique<CPUHistoryGraph> (
        200, [&recent] (std::int64_t n) { return recent.read (n); }, [&recent] { return recent.count; });
    longGraph = std::make_unique<CPUHistoryGraph> (
        300, [&longTerm] (std::int64_t n) { return longTerm.read (n); }, [&longTerm] { return longTerm.count; });
    for (auto* label : { &recentLabel, &longLabel })
    {
        if (auto* fonts = Fonts::getCurrent())
            label->setFont (fonts->getBoldFont().withHeight (14.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }
    addAndMakeVisible (*recentGraph);
    addAndMakeVisible (*longGraph);
    setSize (width, height);
}

CPUMeter::CPUMeterPopup::~CPUMeterPopup()
{
    // The callback is cleared before it runs, so it runs at most once.
    if (auto f = std::exchange (onClose, nullptr))
        f();
}

void CPUMeter::CPUMeterPopup::resized()
{
    const int w = getWidth();
    recentLabel.setBounds (0, 6, w, 20);
    // The rows stack as 6 + 20 + 50 + 20 + 50 = 146 of the 150 px height.
    recentGraph->setBounds (0, recentLabel.getBottom(), w, 50);
    longLabel.setBounds (0, recentGraph->getBottom(), w, 20);
    longGraph->setBounds (0, longLabel.getBottom(), w, 50);
}

} // namespace cmn
