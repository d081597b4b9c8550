#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/audio/FftAnalyser.h"
#include "framework/meters/IRenderer.h"
#include "framework/audio/LevelMeasurer.h"
#include "framework/meters/LevelMeterTimeline.h"
#include "framework/meters/vg/ImageLayer.h"

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class PluginProcessor;
class RenderManager;

/** The input and output spectra on a logarithmic axis from 20 Hz to 20 kHz and a dB axis from
    -96 to +12 dB. The curves (and optionally scrolling level timelines) are drawn by the render
    manager on its thread; the grid is painted in the component layer on top, or by the renderer
    under the curves.

    The spectra are rasterised into an image only when an analyser finished a frame or the
    layout, colours or pixel scale changed; other frames copy that image.

    Layout (message thread) and rendering exclude each other through the layout lock. */
class SpectrumComp : public juce::Component,
                     public IRenderer
{
public:
    enum Flags
    {
        showSpectra = 4,
        showTimelinesA = 16,
        showTimelinesB = 32
    };

    /** Fill flags of a curve: 0 no fill; otherwise the shape between the curve and an edge. */
    enum FillFlags
    {
        closeToTop = 1,
        closeToBottom = 2,
        gradientFill = 8,
        belowZeroDb = 16
    };

    struct DisplaySettings
    {
        int flags = 7;
        float fillAlpha = 0.5f;
        juce::Colour inputColour { 0xbf808080 }, outputColour { 0x80a1292a };
        juce::Colour inputTimelineColour { 0xff3e82a6 }, outputTimelineColour { 0xffffcc02 };
        juce::Colour dbGridColour { 0xffc0c0c0 }, freqGridColour { 0xffc0c0c0 };
        int gridInComponentLayer = 1;
        juce::uint8 legend = 0, dbGrid = 1, freqGrid = 1;
    };

    /** What the view shows; any of them may be null. */
    struct Sources
    {
        FftAnalyser<float>* inputAnalyser = nullptr;
        FftAnalyser<float>* outputAnalyser = nullptr;
        LevelMeasurer* inputMeter = nullptr;
        LevelMeasurer* outputMeter = nullptr;

        static Sources of (const PluginProcessor& processor);
    };

    struct DbGridLine
    {
        int depth;
        float db, y;
        juce::String label;
        float alpha;
    };

    struct FreqGridLine
    {
        int depth;
        float freq, x, alpha;
    };

    static constexpr float minFreq = 20.0f, maxFreq = 20000.0f;
    static constexpr float bottomDb = -96.0f, topDb = 12.0f;
    static constexpr float legendFontHeight = 20.0f;
    static constexpr juce::uint32 defaultBackground = 0xff0e1621;
    static const std::vector<float>& gridFrequencies();

    SpectrumComp (Sources sources, RenderManager* renderManager, const DisplaySettings& settings);
    ~SpectrumComp() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void render (RenderContext&, juce::Rectangle<int>) override;
    /** New analyser data, curves to rebuild, or a level timeline scrolling. */
    bool hasNewFrame() override;
    bool fillsOpaque() const override;
    void glContextClosing (RenderContext&) override;

    /** Input (0) or output (1) curve. */
    void setFillFlags (int curve, int fillFlags);
    void setStrokeWidth (int curve, float width);
    /** Transparent means the default dark blue. */
    void setBackgroundColour (juce::Colour c);

    /** The next frame rebuilds both curves as if their analysers had finished a frame. */
    void invalidateCurves() noexcept { rebuildCurves = true; }

    /** Set by the owner: takes the other renderers' areas out of the clip before this paints. */
    std::function<void (juce::Graphics&, juce::Component&)> excludeRendererAreas;

    bool showsSpectrum (int curve) const noexcept { return curves[curve].listener != nullptr; }
    bool showsTimeline (int curve) const noexcept { return timelines[curve].timeline != nullptr; }
    bool isDbGridShown() const noexcept { return dbGridShown; }
    bool isFreqGridShown() const noexcept { return freqGridShown; }
    const DisplaySettings& getSettings() const noexcept { return settings; }

    /** Message thread: the grids and the plot area of the last layout. */
    juce::Rectangle<float> getPlotArea() const noexcept { return plot; }
    const std::vector<DbGridLine>& getDbGrid() const noexcept { return dbLines; }
    const std::vector<FreqGridLine>& getFreqGrid() const noexcept { return freqLines; }
    float getZeroDbY() const noexcept { return zeroDbY; }

    /** The drawn shape of a curve: rounded when `cornerRadius` > 0 and, with fill flags, closed
        to the top or bottom edge of `area` (to the 0 dB line's level with belowZeroDb). */
    static juce::Path makeCurveShape (const juce::Path& path, juce::Rectangle<float> area, float zeroDbY, int fillFlags,
                                      float cornerRadius);
    /** Fills (solid or gradient, by the flags) and strokes a shape from makeCurveShape. */
    static void drawCurveShape (vg::Context&, const juce::Path& shape, juce::Colour line, juce::Colour fillColour,
                                int fillFlags, float strokeWidth);

    /** x of a frequency and the normalised y (0 top, 1 at -96 dB) of a level. */
    static float xOfFrequency (juce::Rectangle<float> plot, float f) noexcept;
    static float normalisedY (float db) noexcept;

private:
    struct Curve
    {
        std::unique_ptr<FftAnalyser<float>::Listener> listener;
        juce::Path path;
        // The path as drawn (rounded and closed to its edge), made once per new frame.
        juce::Path shape;
        bool shapeValid = false;
        juce::Colour lineColour, fillColour;
        float strokeWidth = 2.0f, cornerRadius = 20.0f;
        int fillFlags = closeToBottom | gradientFill;
    };

    struct Timeline
    {
        std::unique_ptr<LevelMeasurer::ScopedClient> client;
        std::unique_ptr<LevelMeterTimeline> timeline;
        juce::Colour colour, fillColour;
        float strokeWidth = 1.0f;
        int fillFlags = closeToBottom | gradientFill;
        juce::Path shape;
    };

    void buildDbGrid();
    void insertDbLine (int depth, float db, float alpha);
    void buildFreqGrid();
    void subdivideFreq (float lo, float hi, int depth, float alpha);
    /** Render thread: brings the curves' shapes up to date; true when any changed. */
    bool updateCurveShapes();
    void paintGrid (juce::Graphics&) const;
    void drawGrid (vg::Context&) const;
    juce::Colour backgroundOrDefault() const;

    RenderManager* renderManager;
    const DisplaySettings settings;
    bool dbGridShown = false, freqGridShown = false;
    Curve curves[2];
    Timeline timelines[2];
    std::atomic<juce::uint32> background { 0 };
    std::atomic<bool> rebuildCurves { false };
    // Render thread: both spectra as last rasterised.
    vg::ImageLayer curvesLayer;
    bool curvesLayerValid = false;

    juce::CriticalSection layoutLock;
    juce::Rectangle<float> plot;
    std::vector<DbGridLine> dbLines;
    std::vector<FreqGridLine> freqLines;
    float zeroDbY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};

} // namespace cmn
