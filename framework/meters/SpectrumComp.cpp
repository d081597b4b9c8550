/*
 * Draws an input and an output spectrum curve, and level timelines, over a dB and frequency grid,
 * as an IRenderer registered with a RenderManager. The message thread polls hasNewFrame, lays out
 * in resized and paints the legend, and may paint the grid; the manager's drawing thread calls
 * render. resized turns the component size into the plot rectangle and builds depth-sorted grid
 * line lists. render turns each analyser listener's path into a closed shape and draws it, reusing
 * a kept image while no shape changed. layoutLock is held by resized, the setters and render, so a
 * frame never sees half a layout; the background colour is an atomic read without it.
 */
#include "framework/meters/SpectrumComp.h"

#include "framework/resources/Fonts.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/meters/RenderManager.h"
#include "framework/meters/vg/Context.h"

#include <algorithm>
#include <cmath>

namespace cmn
{
namespace
{
constexpr float gridThickness = 1.0f;
constexpr float dbSplitDistance = 40.0f;   // px between dB lines before a midpoint is added
constexpr float freqSplitDistance = 30.0f; // px between frequency lines before they are halved
constexpr float subdivisionAlpha = 0.55f;
constexpr float freqGridAlpha = 0.3f;
constexpr float dbGridOpacity = 0.75f;
// The plot is the component inset by this on every side.
constexpr int plotInset = 3;
// Below 7 px in width or height the plot is empty; at 7 px the inset still leaves a 1 px plot.
constexpr int minimumPlotSize = 7;

// Rounds to the nearest whole dB; only positive values get a sign, so -0.4 gives "0" and 6.4 gives
// "+6".
juce::String dbLabel (float db)
{
    const int rounded = juce::roundToInt (db);
    return rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
}
} // namespace

SpectrumComp::Sources SpectrumComp::Sources::of (const PluginProcessor& processor)
{
    return { processor.getInputAnalyser(), processor.getOutputAnalyser(), processor.getInputMeter(),
             processor.getOutputMeter() };
}

const std::vector<float>& SpectrumComp::gridFrequencies()
{
    // Ascending order matters: buildFreqGrid subdivides each adjacent pair, low to high.
    static const std::vector<float> f { 20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f,
                                        1250.0f, 2500.0f, 5000.0f, 10000.0f, 20000.0f };
    return f;
}

// Logarithmic axis: a frequency at the geometric mean of minFreq and maxFreq lands at the centre
// of the area. Values at or below 0.01 go to the left edge so the log never sees zero or a
// negative.
float SpectrumComp::xOfFrequency (juce::Rectangle<float> area, float f) noexcept
{
    if (f <= 0.01f)
        return area.getX();
    return area.getX() + area.getWidth() * std::log (f / minFreq) / std::log (maxFreq / minFreq);
}

// 0 at topDb, 1 at bottomDb; anything below bottomDb is clamped to 1, but values above topDb give
// negative results.
float SpectrumComp::normalisedY (float db) noexcept
{
    return (topDb - juce::jmax (db, bottomDb)) / (topDb - bottomDb);
}

SpectrumComp::SpectrumComp (Sources sources, RenderManager* manager, const DisplaySettings& s)
    : renderManager (manager), settings (s)
{
    const bool spectra = (settings.flags & showSpectra) != 0;
    const bool lines = (settings.flags & (showTimelinesA | showTimelinesB)) != 0;
    // Index 0 is the input and 1 the output throughout: curves, timelines, legend and the setters'
    // `curve` argument.
    FftAnalyser<float>* analysers[] { sources.inputAnalyser, sources.outputAnalyser };
    LevelMeasurer* meters[] { sources.inputMeter, sources.outputMeter };
    const juce::Colour lineColours[] { settings.inputColour, settings.outputColour };
    const juce::Colour timelineColours[] { settings.inputTimelineColour, settings.outputTimelineColour };

    for (int i = 0; i < 2; ++i)
    {
        auto& c = curves[i];
        c.lineColour = lineColours[i];
        c.fillColour = lineColours[i].withAlpha (settings.fillAlpha);
        if (spectra && analysers[i] != nullptr)
            c.listener = std::make_unique<FftAnalyser<float>::Listener> (analysers[i]);

        auto& t = timelines[i];
        t.colour = timelineColours[i];
        t.fillColour = timelineColours[i].withAlpha (settings.fillAlpha);
        if (lines && analysers[i] != nullptr && meters[i] != nullptr)
        {
            // The client lives in the same slot as the timeline, so the raw pointer in the lambda
            // stays valid for the timeline's life.
            t.client = std::make_unique<LevelMeasurer::ScopedClient> (meters[i]);
            auto* client = t.client.get();
            t.timeline = std::make_unique<LevelMeterTimeline> ([client] { return client->takeMaxLevelDb(); });
        }
    }

    // A grid is shown only when its setting is on and something is drawn over it; the frequency
    // grid needs spectra.
    dbGridShown = settings.dbGrid != 0 && (spectra || lines);
    freqGridShown = settings.freqGrid != 0 && spectra;

    setOpaque (true);
    // Registered last, once every member is set, as the manager may poll hasNewFrame from then on.
    if (renderManager != nullptr)
        renderManager->registerComponent (this);
}

SpectrumComp::~SpectrumComp()
{
    // Blocks until the manager has released this renderer, so no frame touches the members being
    // destroyed.
    if (renderManager != nullptr)
        renderManager->unregisterComponent (this);
}

void SpectrumComp::setFillFlags (int curve, int fillFlags)
{
    const juce::ScopedLock sl (layoutLock);
    // The built path is kept; only the closed shape is rebuilt from it on the next frame.
    curves[curve].fillFlags = fillFlags;
    curves[curve].shapeValid = false;
}

void SpectrumComp::setStrokeWidth (int curve, float width)
{
    const juce::ScopedLock sl (layoutLock);
    // Stroke width changes how shapes are drawn, not the shapes, so only the kept image is
    // invalidated.
    curves[curve].strokeWidth = width;
    curvesLayerValid = false;
}

void SpectrumComp::setBackgroundColour (juce::Colour c)
{
    // Atomic, read by render and fillsOpaque without layoutLock.
    background = c.getARGB();
}

juce::Colour SpectrumComp::backgroundOrDefault() const
{
    const juce::Colour c (background.load());
    // A transparent colour stands for "unset" and gives the default.
    return c.isTransparent() ? juce::Colour (defaultBackground) : c;
}

//==============================================================================
void SpectrumComp::resized()
{
    const juce::ScopedLock sl (layoutLock);
    const auto w = getWidth(), h = getHeight();
    // Example: 100 x 50 gives a plot at (3, 3) of 94 x 44.
    plot = w < minimumPlotSize || h < minimumPlotSize
               ? juce::Rectangle<float>()
               : juce::Rectangle<int> (plotInset, plotInset, w - 2 * plotInset, h - 2 * plotInset).toFloat();

    for (auto& t : timelines)
        if (t.timeline != nullptr)
            t.timeline->setBounds (plot.toNearestInt(), { bottomDb, juce::jmax (topDb, bottomDb) });
    for (auto& c : curves)
        c.shapeValid = false;

    buildDbGrid();
    buildFreqGrid();
}

void SpectrumComp::buildDbGrid()
{
    // The top and bottom lines go in first so 0 dB is inserted between them and split against
    // both.
    dbLines.clear();
    if (plot.isEmpty())
        return;
    const auto y = [this] (float db) { return plot.getY() + normalisedY (db) * plot.getHeight(); };
    dbLines.push_back ({ 0, topDb, y (topDb), dbLabel (topDb), 1.0f });
    dbLines.push_back ({ 0, bottomDb, y (bottomDb), dbLabel (bottomDb), 1.0f });
    insertDbLine (0, 0.0f, 1.0f);
    zeroDbY = y (0.0f);
    // Stable sort keeps each depth in descending dB order and groups depths so drawGrid can issue
    // one fill per depth.
    std::stable_sort (dbLines.begin(), dbLines.end(), [] (auto& a, auto& b) { return a.depth < b.depth; });
}

void SpectrumComp::insertDbLine (int depth, float db, float alpha)
{
    const float y = plot.getY() + normalisedY (db) * plot.getHeight();
    // dbLines is kept in descending dB: the new line goes before the first entry with a lower dB.
    auto at = std::find_if (dbLines.begin(), dbLines.end(), [db] (auto& e) { return e.db < db; });
    const auto index = (size_t) std::distance (dbLines.begin(), at);
    dbLines.insert (at, { depth, db, y, dbLabel (db), alpha });

    // Each split level multiplies alpha by 0.55: depth 1 lines get 0.55, depth 2 get about 0.30.
    const float sub = alpha * subdivisionAlpha;
    if (index > 0)
    {
        // A copy, not a reference: the recursive insert can reallocate dbLines.
        const auto prev = dbLines[index - 1];
        // Example: a 100 px gap puts a midpoint 50 px away, which still exceeds 40 and splits
        // again to 25 px, where it stops.
        if (y - prev.y > dbSplitDistance)
            insertDbLine (depth + 1, (prev.db + db) * 0.5f, sub);
    }
    // The entry may have moved down by one when a midpoint went in above it.
    const auto self = (size_t) std::distance (dbLines.begin(),
                                              std::find_if (dbLines.begin(), dbLines.end(),
                                                            [db] (auto& e) { return e.db == db; }));
    if (self + 1 < dbLines.size())
    {
        const auto next = dbLines[self + 1];
        if (next.y - y > dbSplitDistance)
            insertDbLine (depth + 1, (db + next.db) * 0.5f, sub);
    }
}

void SpectrumComp::buildFreqGrid()
{
    // Main frequencies are depth 0 at alpha 0.3; every subdivision is one depth deeper at 0.55
    // times its parent's alpha.
    freqLines.clear();
    if (plot.isEmpty())
        return;
    const auto& f = gridFrequencies();
    for (auto freq : f)
        freqLines.push_back ({ 0, freq, xOfFrequency (plot, freq), freqGridAlpha });
    for (size_t i = 1; i < f.size(); ++i)
        subdivideFreq (f[i - 1], f[i], 1, freqGridAlpha);
    std::stable_sort (freqLines.begin(), freqLines.end(), [] (auto& a, auto& b) { return a.depth < b.depth; });
}

void SpectrumComp::subdivideFreq (float lo, float hi, int depth, float alpha)
{
    // The arithmetic mean, which on the log axis sits right of centre; example: 20 and 40 give 30
    // Hz at depth 1, alpha 0.165.
    const float mid = (lo + hi) * 0.5f;
    const float sub = alpha * subdivisionAlpha;
    const float xMid = xOfFrequency (plot, mid);
    freqLines.push_back ({ depth, mid, xMid, sub });
    // Only the right half, the narrower one on this axis, is measured; if it exceeds 30 px both
    // halves split. A first midpoint is added even when the pair is closer than that.
    if (xOfFrequency (plot, hi) - xMid > freqSplitDistance)
    {
        subdivideFreq (lo, mid, depth + 1, sub);
        subdivideFreq (mid, hi, depth + 1, sub);
    }
}

//==============================================================================
void SpectrumComp::paint (juce::Graphics& g)
{
    const bool gridHere = settings.gridInComponentLayer != 0;
    // Nothing to paint when the legend is off and render draws the grid.
    if (settings.legend == 0 && ! gridHere)
        return;
    if (excludeRendererAreas)
        excludeRendererAreas (g, *this);

    if (settings.legend != 0)
    {
        juce::Font font (legendFontHeight);
        if (auto* fonts = Fonts::getCurrent())
            font = fonts->getTabularFont().withHeight (legendFontHeight);
        g.setFont (font);
        const auto r = plot.toNearestInt();
        if (curves[0].listener != nullptr || timelines[0].timeline != nullptr)
        {
            // A side's label takes its curve colour, or its timeline colour when only the timeline
            // is shown.
            g.setColour (curves[0].listener != nullptr ? curves[0].lineColour : timelines[0].colour);
            g.drawFittedText ("Input", r.reduced (8), juce::Justification::topRight, 1);
        }
        if (curves[1].listener != nullptr || timelines[1].timeline != nullptr)
        {
            g.setColour (curves[1].listener != nullptr ? curves[1].lineColour : timelines[1].colour);
            // Inset 28 px more at top and bottom than the Input label, so Output sits below it
            // with the same right edge.
            g.drawFittedText ("Output", { r.getX() + 8, r.getY() + 28, r.getWidth() - 16, r.getHeight() - 56 },
                              juce::Justification::topRight, 1);
        }
    }
    if (gridHere)
        paintGrid (g);
}

void SpectrumComp::paintGrid (juce::Graphics& g) const
{
    if (plot.isEmpty())
        return;
    if (freqGridShown)
        for (auto& e : freqLines)
        {
            g.setColour (settings.freqGridColour.withAlpha (e.alpha));
            g.fillRect (juce::Rectangle<float> (e.x, plot.getY(), gridThickness, plot.getHeight()));
        }
    if (dbGridShown)
        for (auto& e : dbLines)
        {
            // dB lines are drawn at 0.75 of each line's own alpha.
            g.setColour (settings.dbGridColour.withAlpha (dbGridOpacity * e.alpha));
            g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY() + e.y, plot.getWidth(), gridThickness));
        }
}

void SpectrumComp::drawGrid (vg::Context& vg) const
{
    if (plot.isEmpty())
        return;
    // One fill per depth: the lines of one depth share their colour.
    const auto drawLines = [&vg] (auto& lines, juce::Colour colour, float opacity, auto rectOf)
    {
        // Relies on the sort by depth: a run of equal depth is one path filled with the first
        // line's alpha, which matches the run since alpha follows from depth alone.
        for (size_t i = 0; i < lines.size();)
        {
            const int depth = lines[i].depth;
            vg.beginPath();
            vg.fillColour (colour.withAlpha (opacity * lines[i].alpha));
            for (; i < lines.size() && lines[i].depth == depth; ++i)
                vg.rect (rectOf (lines[i]));
            vg.fill();
        }
    };
    if (freqGridShown)
        drawLines (freqLines, settings.freqGridColour, 1.0f,
                   [this] (auto& e) { return juce::Rectangle<float> (e.x, plot.getY(), gridThickness, plot.getHeight()); });
    if (dbGridShown)
        drawLines (dbLines, settings.dbGridColour, dbGridOpacity,
                   [this] (auto& e) { return juce::Rectangle<float> (plot.getX(), plot.getY() + e.y, plot.getWidth(), gridThickness); });
}

//==============================================================================
juce::Path SpectrumComp::makeCurveShape (const juce::Path& path, juce::Rectangle<float> plotArea, float zeroDbY,
                                         int flags, float cornerRadius)
{
    auto area = plotArea;
    // belowZeroDb moves the top edge 1 px below the 0 dB line, capped at the plot height: with
    // plot top 3, height 94 and zeroDbY 20 the area starts at 21.
    if ((flags & belowZeroDb) != 0)
        area = area.withTrimmedTop (juce::jmin (zeroDbY - plotArea.getY() + 1.0f, plotArea.getHeight()));

    const juce::Path rounded = cornerRadius > 0.0f ? path.createPathWithRoundedCorners (cornerRadius) : path;
    // No fill flags: the bare, possibly rounded line is returned unclosed.
    if (flags == 0)
        return rounded;

    // The closing edge is the top when closeToTop or belowZeroDb is set, otherwise the bottom.
    const bool toTop = (flags & (closeToTop | belowZeroDb)) != 0;
    const float edge = toTop ? area.getY() : area.getBottom();
    juce::Path shape;
    bool first = true;
    juce::Point<float> last;
    for (juce::Path::Iterator it (rounded); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                // Only the first subpath drops from the closing edge; later ones start at their
                // own point.
                if (first)
                {
                    shape.startNewSubPath (it.x1, edge);
                    shape.lineTo (it.x1, it.y1);
                    first = false;
                }
                else
                {
                    shape.startNewSubPath (it.x1, it.y1);
                }
                // `last` tracks each segment's end point so the shape can drop back to the edge
                // after the final one.
                last = { it.x1, it.y1 };
                break;
            case juce::Path::Iterator::lineTo:
                shape.lineTo (it.x1, it.y1);
                last = { it.x1, it.y1 };
                break;
            case juce::Path::Iterator::quadraticTo:
                shape.quadraticTo (it.x1, it.y1, it.x2, it.y2);
                last = { it.x2, it.y2 };
                break;
            case juce::Path::Iterator::cubicTo:
                shape.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                last = { it.x3, it.y3 };
                break;
            case juce::Path::Iterator::closePath:
                shape.closeSubPath();
                break;
        }
    }
    if (! first)
        shape.lineTo (last.x, edge);
    return shape;
}

void SpectrumComp::drawCurveShape (vg::Context& vg, const juce::Path& shape, juce::Colour line, juce::Colour fillColour,
                                   int flags, float strokeWidth)
{
    if (shape.isEmpty() || (line.isTransparent() && fillColour.isTransparent()))
        return;
    vg.beginPath();
    vg.addPath (shape);

    const auto bounds = shape.getBounds();
    // Filled only when some fill flag is set, since a flag-free shape is an open line, and only if
    // the fill is visible and has area.
    if (flags != 0 && ! fillColour.isTransparent() && ! bounds.isEmpty())
    {
        if ((flags & gradientFill) != 0)
        {
            const bool toTop = (flags & (closeToTop | belowZeroDb)) != 0;
            const juce::Point<float> top (bounds.getCentreX(), bounds.getY()), bottom (bounds.getCentreX(), bounds.getBottom());
            // The fill is solid on the curve's side and fades to transparent at the closing edge,
            // whichever edge that is.
            vg.fillLinearGradient (toTop ? bottom : top, fillColour, toTop ? top : bottom, fillColour.withAlpha (0.0f));
        }
        else
        {
            vg.fillColour (fillColour);
        }
        vg.fill();
    }
    // The stroke follows the same path, closing edges included; render's scissor keeps those out
    // of view.
    if (strokeWidth > 0.0f && ! line.isTransparent())
    {
        vg.strokeColour (line);
        vg.strokeWidth (strokeWidth);
        vg.stroke();
    }
}

bool SpectrumComp::updateCurveShapes()
{
    // Takes the request once, so one forced rebuild applies to every curve on this frame.
    const bool rebuildAll = rebuildCurves.exchange (false);
    bool changed = false;
    for (auto& c : curves)
    {
        if (c.listener == nullptr)
            continue;
        // takeNewData is called first so the data flag is taken even when a rebuild is forced.
        if (c.listener->takeNewData() || rebuildAll)
        {
            c.listener->buildPath (c.path, plot, c.cornerRadius, minFreq, maxFreq, bottomDb, topDb);
            c.shapeValid = false;
        }
        if (! c.shapeValid)
        {
            c.shape = makeCurveShape (c.path, plot, zeroDbY, c.fillFlags, c.cornerRadius);
            c.shapeValid = true;
            changed = true;
        }
    }
    // True when any shape was rebuilt; render then draws the shapes straight into the frame.
    return changed;
}

void SpectrumComp::glContextClosing (RenderContext&)
{
    const juce::ScopedLock sl (layoutLock);
    // Dropped with the context it was made in; the next frame that needs it makes it again.
    curvesLayer.reset();
    curvesLayerValid = false;
}

bool SpectrumComp::fillsOpaque() const
{
    // render() starts with the background over the whole area.
    return backgroundOrDefault().isOpaque();
}

void SpectrumComp::render (RenderContext& ctx, juce::Rectangle<int>)
{
    // Held for the whole frame so resized and the setters wait until it is drawn.
    const juce::ScopedLock sl (layoutLock);
    auto& vg = ctx.vg;
    vg.beginPath();
    vg.rect (ctx.localBounds.withZeroOrigin().toFloat());
    vg.fillColour (backgroundOrDefault());
    vg.fill();

    if (settings.gridInComponentLayer == 0)
        drawGrid (vg);

    const bool anyShown = curves[0].listener != nullptr || curves[1].listener != nullptr
                          || timelines[0].timeline != nullptr || timelines[1].timeline != nullptr;
    if (! anyShown || plot.isEmpty())
        return;

    vg.save();
    // The closing edges of filled shapes fall outside this.
    vg.scissor (plot.reduced (juce::jmax (curves[0].strokeWidth, curves[1].strokeWidth)));

    // The shapes change only with new data or a new layout. New shapes are drawn straight into
    // the frame: with a signal every frame brings them, and keeping their image would cost a
    // clear and a whole-area composite more. Unchanged shapes (a frame for the timelines, say)
    // come from the kept image, made on the first such frame.
    const float physicalScale = vg.getPhysicalScale();
    const auto area = ctx.localBounds.withZeroOrigin();
    const bool curvesShown = curves[0].listener != nullptr || curves[1].listener != nullptr;
    const auto drawCurves = [this] (vg::Context& into)
    {
        for (auto& c : curves)
            if (c.listener != nullptr)
                drawCurveShape (into, c.shape, c.lineColour, c.fillColour, c.fillFlags, c.strokeWidth);
    };
    if (curvesShown && updateCurveShapes())
    {
        curvesLayerValid = false;
        drawCurves (vg);
    }
    else if (curvesShown)
    {
        // Remade when invalidated or when the area or physical scale no longer matches the kept
        // image.
        if (! curvesLayerValid || curvesLayer.needsRepaint (area, physicalScale))
        {
            curvesLayer.repaint (area, physicalScale, [this, &drawCurves] (vg::Context& layer)
                                 {
                                     // The layer is its own context, so the scissor is set again
                                     // there.
                                     layer.scissor (plot.reduced (juce::jmax (curves[0].strokeWidth, curves[1].strokeWidth)));
                                     drawCurves (layer);
                                 });
            curvesLayerValid = true;
        }
        curvesLayer.draw (vg);
    }

    for (auto& t : timelines)
    {
        if (t.timeline == nullptr)
            continue;
        // Timelines are rebuilt each frame; they use no corner rounding.
        const auto& p = t.timeline->update();
        if (p.isEmpty())
            continue;
        t.shape = makeCurveShape (p, plot, zeroDbY, t.fillFlags, 0.0f);
        drawCurveShape (vg, t.shape, t.colour, t.fillColour, t.fillFlags, t.strokeWidth);
    }
    vg.restore();
}

bool SpectrumComp::hasNewFrame()
{
    // Only atomic flags are read here, without layoutLock; newData is peeked, not taken, so
    // render's takeNewData still sees it.
    if (rebuildCurves.load())
        return true;
    for (auto& c : curves)
        if (c.listener != nullptr && c.listener->newData.load())
            return true;
    // Timelines scroll with time: a new frame whenever they show.
    return timelines[0].timeline != nullptr || timelines[1].timeline != nullptr;
}

} // namespace cmn
