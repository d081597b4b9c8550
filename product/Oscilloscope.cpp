/*
 * Draws the control panel's small display in one of two modes, fixed at construction. In scope
 * mode the component registers as an oscilloscope client of the processor; render() copies the
 * shared window under the client lock, turns it into a path with one point per pixel column and
 * strokes it three times for a glow. In spectrum mode it holds listeners on the processor's input
 * and output analysers and rebuilds their curves when new data arrives, while paint() adds the
 * log-frequency grid and labels. Both modes rasterise into an image layer and redraw it only when
 * data, bounds or pixel scale change; hasNewFrame() tells the render manager when that may be so.
 */
#include "product/Oscilloscope.h"

#include "framework/resources/Fonts.h"
#include "framework/meters/RenderManager.h"
#include "framework/meters/SpectrumComp.h"
#include "framework/meters/vg/Context.h"
#include "product/GrindstoneEditor.h"

#include <cmath>

namespace
{
constexpr float spectrumBottomDb = -96.0f, spectrumTopDb = 12.0f;
// The large radius rounds the curve as listener->buildPath builds it; drawCornerRadius is the one
// passed to makeCurveShape.
constexpr float spectrumCornerRadius = 20.0f; // when the curve is built
constexpr float drawCornerRadius = 2.0f;      // when it is drawn
// Out of 255: about 25% for the input line and 20% for its fill, so the output curve stands out
// over the input.
constexpr juce::uint8 inputLineAlpha = 64, inputFillAlpha = 51;
constexpr float labelFontHeight = 8.0f;
constexpr int labelBoxHeight = 10;
constexpr int scissorInset = 2;

// Maps 20 Hz to 0 and 20 kHz to 1 on a log axis: 1 kHz gives log(50)/log(1000), about 0.566, and
// 10 Hz gives about -0.1, left of the area.
float normalisedFrequency (float hz)
{
    return std::log (hz / Oscilloscope::minFreq) / std::log (Oscilloscope::maxFreq / Oscilloscope::minFreq);
}
} // namespace

const juce::StringArray& Oscilloscope::labelTexts()
{
    // Built once on first use. Only the first four are drawn: buildGrid stops at "20k" because it
    // is not below maxFreq.
    static const juce::StringArray texts { "10", "100", "1k", "10k", "20k" };
    return texts;
}

Oscilloscope::Oscilloscope (GrindstoneEditor& editor, juce::Rectangle<float> place, bool spectrum)
    : Oscilloscope (dynamic_cast<GrindstoneProcessor&> (editor.getPluginProcessor()), &editor.getRenderManager(), place, spectrum,
                    { editor.inputColour, editor.outputColour })
{
}

Oscilloscope::Oscilloscope (GrindstoneProcessor& p, cmn::RenderManager* manager, juce::Rectangle<float> place,
                            bool spectrum, TraceColours c)
    : processor (p), renderManager (manager), placement (place), spectrumMode (spectrum), colours (c)
{
    setOpaque (true);
    if (spectrumMode)
    {
        // An analyser may be absent; that side of the spectrum is then skipped in both render and
        // hasNewFrame.
        if (auto* a = processor.getInputAnalyser())
            inputListener = std::make_unique<cmn::FftAnalyser<float>::Listener> (a);
        if (auto* a = processor.getOutputAnalyser())
            outputListener = std::make_unique<cmn::FftAnalyser<float>::Listener> (a);
        // The grid depends only on the fixed labels and frequency range, so it is built once here.
        buildGrid();
    }
    else
    {
        processor.addOscilloscopeClient (this);
    }
    if (renderManager != nullptr)
        renderManager->registerComponent (this);
}

Oscilloscope::~Oscilloscope()
{
    // Leaves the render manager first, while the listeners and the client registration that
    // render() and hasNewFrame() read are still in place.
    if (renderManager != nullptr)
        renderManager->unregisterComponent (this);
    inputListener.reset();
    outputListener.reset();
    if (! spectrumMode)
        processor.removeOscilloscopeClient (this);
}

void Oscilloscope::buildGrid()
{
    float previous = 0.0f;
    for (auto& text : labelTexts())
    {
        // getIntValue reads "1k" as 1, so the 'k' check scales it to 1000.
        float value = (float) text.getIntValue();
        if (text.containsChar ('k'))
            value *= 1000.0f;
        // "20k" equals maxFreq, so the loop ends with four major lines: 10, 100, 1k and 10k.
        if (value >= maxFreq)
            break;
        majorGrid.push_back (normalisedFrequency (value));
        // Five minor lines split each decade into six equal steps in Hz, e.g. 250, 400, 550, 700
        // and 850 between 100 and 1k. The ones below 10 Hz fall at negative x and are not seen.
        for (int i = 1; i <= 5; ++i)
            minorGrid.push_back (normalisedFrequency (previous + (float) i * (value - previous) / 6.0f));
        previous = value;
    }
}

void Oscilloscope::resized()
{
    // Taken because renderScope reads bounds from the render thread under the same lock.
    const juce::ScopedLock sl (lock);
    bounds = getLocalBounds().toFloat();
}

void Oscilloscope::paint (juce::Graphics& g)
{
    // Until a render context exists the component paints its own background; after that render()
    // fills it.
    if (! glReady)
        g.fillAll (juce::Colour (backgroundColour));
    if (! spectrumMode)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Colour edge = juce::Colour (0xff808080).withAlpha ((juce::uint8) 26);
    const juce::Colour middle = juce::Colour (0xff808080).withAlpha ((juce::uint8) 38);
    // Vertical gradient: alpha 26 at the top and bottom edges and 38 between 20% and 80% of the
    // height.
    juce::ColourGradient grid (edge, 0.0f, 0.0f, edge, 0.0f, h, false);
    grid.addColour (0.2, middle);
    grid.addColour (0.8, middle);
    g.setGradientFill (grid);
    for (auto* lines : { &majorGrid, &minorGrid })
        for (auto x : *lines)
            g.fillRect (juce::Rectangle<float> (x * w, 0.0f, 1.0f, h));

    juce::Font font (labelFontHeight);
    if (auto* fonts = cmn::Fonts::getCurrent())
        font = fonts->getBoldFont().withHeight (labelFontHeight);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
    // Starts at 1, so the "10" line, which lies left of the area, gets no label.
    for (size_t i = 1; i < majorGrid.size(); ++i)
    {
        const auto& text = labelTexts()[(int) i];
        // The box is 25% wider than the text and centred on its grid line, along the bottom
        // labelBoxHeight pixels.
        const float boxWidth = std::ceil (font.getStringWidthFloat (text)) * 1.25f;
        g.drawText (text, juce::Rectangle<float> (majorGrid[i] * w - boxWidth * 0.5f, h - (float) labelBoxHeight,
                                                  boxWidth, (float) labelBoxHeight),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
void Oscilloscope::buildScopePath (juce::Path& path, juce::Rectangle<float> r, const float* s, int n)
{
    path.clear();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // With no room or no samples the trace is a flat line through the vertical middle.
    if (w <= 0.0f || h <= 0.0f || n < 1)
    {
        path.startNewSubPath (x, y + h * 0.5f);
        path.lineTo (x + w, y + h * 0.5f);
        return;
    }
    // Maps +1 to the top edge, -1 to the bottom and 0 to the middle; values beyond ±1 go outside
    // the rectangle.
    const auto yOf = [=] (float v) { return y + h - h * (v + 1.0f) * 0.5f; };
    path.startNewSubPath (x, yOf (s[0]));
    const int columns = (int) w;
    for (int i = 1; i <= columns - 1; ++i)
    {
        // Spreads the n samples over the inner columns. With w = 101 and n = 201, column 1 reads
        // s[0] and column 100 reads floor(99 * 200 / 100) = s[198]; the right edge then takes
        // s[200]. jlimit keeps k in range.
        const auto k = (int) std::floor ((double) (i - 1) * (n - 1) / (double) (w - 1.0f));
        path.lineTo (x + (float) i, yOf (s[juce::jlimit (0, n - 1, k)]));
    }
    path.lineTo (x + w, yOf (s[n - 1]));
}

void Oscilloscope::glContextClosing (cmn::RenderContext&)
{
    // The image belongs to the closing context: it is dropped and marked invalid so the next
    // context repaints it. paint() goes back to filling the background.
    glReady = false;
    layer.reset();
    layerValid = false;
}

bool Oscilloscope::fillsOpaque() const
{
    // render() starts with the background over the whole area.
    return juce::Colour (backgroundColour).isOpaque();
}

void Oscilloscope::render (cmn::RenderContext& ctx, juce::Rectangle<int>)
{
    auto& vg = ctx.vg;
    // The fill covers the whole area each frame, which fillsOpaque() relies on.
    const auto area = ctx.localBounds.withZeroOrigin().toFloat();
    vg.beginPath();
    vg.rect (area);
    vg.fillColour (juce::Colour (backgroundColour));
    vg.fill();

    if (spectrumMode)
        renderSpectra (ctx, area);
    else
        renderScope (ctx);
}

void Oscilloscope::renderSpectra (cmn::RenderContext& ctx, juce::Rectangle<float> area)
{
    // With neither listener only the background shows.
    if (area.isEmpty() || (inputListener == nullptr && outputListener == nullptr))
        return;
    const int fillFlags = cmn::SpectrumComp::closeToBottom | cmn::SpectrumComp::gradientFill;
    bool changed = false;
    const auto update = [&] (cmn::FftAnalyser<float>::Listener* listener, juce::Path& path, juce::Path& shape, int flags)
    {
        // takeNewData() is the first operand, so it runs whenever a listener exists and consumes
        // its flag. The curve is also rebuilt on the first frame (empty shape) and whenever the
        // area differs from the last frame's.
        if (listener == nullptr || ! (listener->takeNewData() || shape.isEmpty() || area != drawnBounds))
            return;
        listener->buildPath (path, area, spectrumCornerRadius, minFreq, maxFreq, spectrumBottomDb, spectrumTopDb);
        shape = cmn::SpectrumComp::makeCurveShape (path, area, 0.0f, flags, drawCornerRadius);
        changed = true;
    };
    update (inputListener.get(), inputPath, inputShape, fillFlags);
    update (outputListener.get(), outputPath, outputShape, 0);
    // Set after both updates so both sides compare against the same previous area.
    drawnBounds = area;

    auto& vg = ctx.vg;
    const auto pixels = area.toNearestInt();
    const float physicalScale = vg.getPhysicalScale();
    // The cached image is reused unless a curve changed, it was dropped, or its pixel size or
    // scale differs.
    if (changed || ! layerValid || layer.needsRepaint (pixels, physicalScale))
    {
        layer.repaint (pixels, physicalScale, [&] (cmn::vg::Context& c)
                       {
                           // Below 5 pixels in either direction the clip is empty and nothing is
                           // drawn; otherwise curves are clipped 2 pixels inside the edge.
                           c.scissor (area.getWidth() < 5.0f || area.getHeight() < 5.0f ? juce::Rectangle<float>()
                                                                                        : area.reduced ((float) scissorInset));
                           if (inputListener != nullptr)
                               cmn::SpectrumComp::drawCurveShape (c, inputShape, colours.input.withAlpha (inputLineAlpha),
                                                                  colours.input.withAlpha (inputFillAlpha), fillFlags, 1.0f);
                           if (outputListener != nullptr)
                               cmn::SpectrumComp::drawCurveShape (c, outputShape, colours.output, juce::Colours::transparentBlack,
                                                                  0, 2.0f);
                       });
        layerValid = true;
    }
    layer.draw (vg);
}

void Oscilloscope::renderScope (cmn::RenderContext& ctx)
{
    juce::Rectangle<float> r;
    int n = 0;
    {
        // Only a copy under the lock: the audio thread's feed takes it too.
        const juce::ScopedLock sl (lock);
        // Stored while the window is copied, so hasNewFrame compares windowsWritten against the
        // window actually drawn.
        drawnWindow = windowsWritten.load (std::memory_order_acquire);
        r = bounds;
        n = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
        // The buffer only grows; n, not its size, marks the valid samples.
        if ((int) samples.size() < n)
            samples.resize ((size_t) n);
        if (n > 0)
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, samples.begin());
    }

    // The same window in the same place draws the same trace: keep the last one.
    const bool sameWindow = r == drawnBounds && (int) drawnSamples.size() == n
                            && std::equal (samples.begin(), samples.begin() + n, drawnSamples.begin());
    auto& vg = ctx.vg;
    const auto area = ctx.localBounds.withZeroOrigin();
    const float physicalScale = vg.getPhysicalScale();
    // A new window counter with identical samples and bounds still reuses the image.
    if (! sameWindow || ! layerValid || layer.needsRepaint (area, physicalScale))
    {
        buildScopePath (trace, r, samples.data(), n);
        // Kept for the next frame's comparison, together with drawnBounds.
        drawnSamples.assign (samples.begin(), samples.begin() + n);
        drawnBounds = r;
        layer.repaint (area, physicalScale, [this] (cmn::vg::Context& c)
                       {
                           c.beginPath();
                           c.addPath (trace);
                           const struct
                           {
                               int alpha;
                               float width;
                           } glow[] { { 38, 5.0f }, { 102, 3.0f }, { -1, 1.0f } };
                           for (auto& pass : glow)
                           {
                               c.strokeColour (pass.alpha < 0 ? colours.output : colours.output.withAlpha ((juce::uint8) pass.alpha));
                               c.strokeWidth (pass.width);
                               c.stroke();
                           }
                       });
        layerValid = true;
    }
    layer.draw (vg);
}

bool Oscilloscope::hasNewFrame()
{
    // Only peeks at newData; renderSpectra consumes it through takeNewData.
    if (spectrumMode)
        return (inputListener != nullptr && inputListener->newData.load())
               || (outputListener != nullptr && outputListener->newData.load());
    // drawnWindow starts at ~0u, so the first check reports a frame unless the counter holds that
    // exact value.
    return windowsWritten.load (std::memory_order_acquire) != drawnWindow.load();
}
