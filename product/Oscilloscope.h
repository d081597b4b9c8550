#pragma once

#include "framework/audio/FftAnalyser.h"
#include "framework/meters/IRenderer.h"
#include "framework/meters/vg/ImageLayer.h"
#include "product/GrindstoneProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace cmn
{
class RenderManager;
}
class GrindstoneEditor;

/** The small display in the product's control panel: the latest triggered window of the output
    signal as a glowing line, or (in the compact view) the input and output spectra on a
    logarithmic axis labelled "100", "1k" and "10k". The curve is drawn by the render manager;
    the spectrum grid and labels are painted in the component layer on top.

    The processor writes the window under the client lock on the audio thread; the render
    thread only copies it out under that lock and draws outside it. Trace and spectra are
    rasterised into an image only when their data, size or pixel scale changed; other frames
    copy that image. */
class Oscilloscope : public juce::Component,
                     public cmn::IRenderer,
                     public GrindstoneProcessor::OscilloscopeClient
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff171717;
    static constexpr float minFreq = 20.0f, maxFreq = 20000.0f;

    /** The input and output trace colours. */
    struct TraceColours
    {
        juce::Colour input, output;
    };

    /** In the editor's control panel: its processor, render manager and trace colours. */
    Oscilloscope (GrindstoneEditor& editor, juce::Rectangle<float> placement, bool spectrumMode);
    Oscilloscope (GrindstoneProcessor& processor, cmn::RenderManager* renderManager, juce::Rectangle<float> placement,
                  bool spectrumMode, TraceColours colours);
    ~Oscilloscope() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void glContextCreated (cmn::RenderContext&) override { glReady = true; }
    void render (cmn::RenderContext&, juce::Rectangle<int>) override;
    void glContextClosing (cmn::RenderContext&) override;
    /** A new scope window, or new spectrum data in the compact view. */
    bool hasNewFrame() override;
    bool fillsOpaque() const override;

    /** Where the panel places it, as fractions of the panel. */
    juce::Rectangle<float> getPlacement() const noexcept { return placement; }
    bool isSpectrumMode() const noexcept { return spectrumMode; }
    bool isGlReady() const noexcept { return glReady; }

    /** Normalised x of the spectrum grid's lines (fractions of the width). */
    const std::vector<float>& getMajorGrid() const noexcept { return majorGrid; }
    const std::vector<float>& getMinorGrid() const noexcept { return minorGrid; }
    static const juce::StringArray& labelTexts();

    /** The scope trace of `samples` in (x, y, w, h): one point per pixel column. */
    static void buildScopePath (juce::Path& path, juce::Rectangle<float> bounds, const float* samples, int n);

private:
    void buildGrid();
    void renderSpectra (cmn::RenderContext&, juce::Rectangle<float> area);
    void renderScope (cmn::RenderContext&);

    GrindstoneProcessor& processor;
    cmn::RenderManager* renderManager;
    const juce::Rectangle<float> placement;
    const bool spectrumMode;
    const TraceColours colours;
    std::atomic<bool> glReady { false };

    // Guarded by the client lock: written by resized, read by the render thread.
    juce::Rectangle<float> bounds;
    std::atomic<juce::uint32> drawnWindow { ~0u }; // windowsWritten at the last scope frame

    std::unique_ptr<cmn::FftAnalyser<float>::Listener> inputListener, outputListener;
    std::vector<float> majorGrid, minorGrid;

    // Render thread only.
    juce::Path inputPath, outputPath, inputShape, outputShape, trace;
    std::vector<float> samples, drawnSamples;
    juce::Rectangle<float> drawnBounds;
    cmn::vg::ImageLayer layer;
    bool layerValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscilloscope)
};
