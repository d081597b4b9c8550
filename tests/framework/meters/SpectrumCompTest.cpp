/*
 * Tests the spectrum display. SpectrumComp lays out dB and frequency grids in its plot area and
 * draws analyser curves through a RenderManager, while SpectrumPanel adds a dB label strip on the
 * left and frequency labels below. feedSine drives an FftAnalyser with a sine, then stops its
 * worker so the results hold still. The SpectrumRender fixture renders frames into an image,
 * recording the layout each time. The tests cover the grids, the labels, which curves each setting
 * shows, a sine's peak, snapshots, and that the kept curve image matches drawing the paths
 * straight.
 */
#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "framework/panels/SpectrumPanel.h"
#include "support/LayerSnapshot.h"

#include <cmath>

using cmn::SpectrumComp;
using cmn::SpectrumPanel;

namespace
{
/** Feeds a steady sine until the analyser's average holds only that sine, then stops its
    worker so that the average stays put. Someone must listen, or pushes are not analysed. */
void feedSine (cmn::FftAnalyser<float>& a, double frequency, float amplitude)
{
    // Blocks are 512 samples at 48 kHz. phase runs on across blocks, so the sine has no jumps.
    juce::AudioBuffer<float> block (1, 512);
    int phase = 0;
    // The target is twelve frames beyond those already taken. The loop also gives up after 10 s,
    // so a stalled analyser cannot hang the test.
    const int wanted = a.getFramesTaken() + 12;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (a.getFramesTaken() < wanted && juce::Time::getMillisecondCounterHiRes() - start < 10000.0)
    {
        for (int i = 0; i < 512; ++i, ++phase)
            block.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * phase / 48000.0));
        a.pushSamples (block, 1);
        // The sleep gives the worker time to take frames between pushes.
        juce::Thread::sleep (2);
    }
    // Once the worker has stopped, no further frame changes the average before the checks.
    a.stopThread (1000);
}

struct SpectrumRender : ::testing::Test
{
    cmn::RenderManager manager { {}, false };
    juce::Component target;

    SpectrumRender() { target.setBounds (0, 0, 1200, 640); }
    ~SpectrumRender() override { manager.detach(); }

    juce::Image frames (int count = 2, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1200 * scale), juce::roundToInt (640 * scale), true);
        for (int i = 0; i < count; ++i)
        {
            // The layout is recorded before each frame, so every frame follows the current bounds.
            manager.recordLayout();
            manager.renderFrame (image, scale);
        }
        return image;
    }
};

SpectrumComp::DisplaySettings productSettings()
{
    SpectrumComp::DisplaySettings s;
    // The input is a half-transparent grey and the output an opaque red; the peak search below
    // looks for that red.
    s.inputColour = juce::Colour (0xbf808080);
    s.outputColour = juce::Colour (0xffff0000);
    return s;
}
} // namespace

TEST (SpectrumComp, GridsFollowTheAxesAndSplitWhereThereIsRoom)
{
    SpectrumComp comp ({}, nullptr, productSettings());
    comp.setBounds (0, 0, 1176, 620);
    const auto plot = comp.getPlotArea();
    // The plot is the component inset by 3 px on each side: 1176 - 6 = 1170 and 620 - 6 = 614.
    EXPECT_EQ (plot, juce::Rectangle<float> (3, 3, 1170, 614));

    // dB lines ordered by depth, the three fixed ones first; 0 dB at 12/108 of the height.
    const auto& db = comp.getDbGrid();
    ASSERT_GE (db.size(), 3u);
    EXPECT_EQ (db[0].label, "+12");
    EXPECT_EQ (db[1].label, "0");
    EXPECT_EQ (db[2].label, "-96");
    // 614 px cover the 108 dB from +12 to -96, so 0 dB lands 68.2 px below the plot top, at about
    // 71.2.
    EXPECT_NEAR (comp.getZeroDbY(), 3.0f + 614.0f * 12.0f / 108.0f, 1e-3f);
    for (size_t i = 1; i < db.size(); ++i)
        EXPECT_LE (db[i - 1].depth, db[i].depth);
    // Midpoints appear until neighbours are at most 40 px apart, dimmer at each depth.
    std::vector<float> ys;
    for (auto& e : db)
    {
        ys.push_back (e.y);
        // Alpha is 0.55 to the power of the depth: 1 for the fixed lines, 0.55 for the first
        // midpoints, and about 0.30 for the next ones.
        EXPECT_NEAR (e.alpha, std::pow (0.55f, (float) e.depth), 1e-5f);
    }
    std::sort (ys.begin(), ys.end());
    // After sorting by position, no two neighbouring lines may be more than 40 px apart.
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_LE (ys[i] - ys[i - 1], 40.0f);

    const auto& f = comp.getFreqGrid();
    ASSERT_GE (f.size(), 11u);
    // Index 0 at the left edge and 20 kHz at x 1173 with f[5] at log(32)/log(1000) of the width
    // mean the axis is logarithmic over a factor of 1000, from 20 Hz. That puts f[5] at 640 Hz,
    // about 0.502 of the width.
    EXPECT_FLOAT_EQ (f[0].x, 3.0f);
    EXPECT_FLOAT_EQ (f[10].x, 1173.0f) << "20 kHz at the right edge";
    EXPECT_NEAR (f[5].x, 3.0f + 1170.0f * std::log (32.0f) / std::log (1000.0f), 1e-3f);
    // The first frequency line is drawn at an alpha of 0.3.
    EXPECT_FLOAT_EQ (f[0].alpha, 0.3f);

    comp.setBounds (0, 0, 6, 100);
    // A 6 px width minus the 3 px insets on each side leaves no plot at all.
    EXPECT_TRUE (comp.getPlotArea().isEmpty()) << "below 7 px: no plot";
    EXPECT_TRUE (comp.getDbGrid().empty());
    EXPECT_TRUE (comp.getFreqGrid().empty());
}

TEST (SpectrumPanel, LabelsAtTheProductSize)
{
    SpectrumPanel panel ({}, nullptr, productSettings());
    panel.setBounds (0, 0, 1200, 640);
    // The comp sits to the right of a 24 px label strip and above a 20 px strip: 1200 - 24 = 1176
    // and 640 - 20 = 620.
    EXPECT_EQ (panel.getSpectrumComp().getBounds(), juce::Rectangle<int> (24, 0, 1176, 620));

    juce::StringArray db;
    for (auto& l : panel.getDbLabels())
    {
        db.add (l.text);
        EXPECT_EQ (l.box.getX(), 0);
        EXPECT_EQ (l.box.getWidth(), 22);
    }
    // At this height the fixed lines and +6 get labels, while +3, -3 and -9 do not.
    for (auto* always : { "+12", "0", "-96", "+6" })
        EXPECT_TRUE (db.contains (always)) << always << " in " << db.joinIntoString (" ");
    for (auto* never : { "+3", "-9", "-3" })
        EXPECT_FALSE (db.contains (never)) << never;

    const auto freq = panel.getFrequencyLabels();
    ASSERT_EQ (freq.size(), 10u) << "20 kHz has a line but no label";
    EXPECT_EQ (freq[0].text, "20 Hz");
    // The 20 Hz label box starts at x 24, the comp's left edge, and is 50 px wide, so it does not
    // reach into the dB strip.
    EXPECT_EQ (freq[0].box, juce::Rectangle<int> (24, 620, 50, 13)) << "kept inside the plot's left edge";
    EXPECT_EQ (freq[5].text, "640 Hz");
    EXPECT_EQ (freq[7].text, "2.5 kHz");
    EXPECT_EQ (freq[9].text, "10.0 kHz");
    // The 10 kHz label is centred on its line, found from the plot area in comp coordinates plus
    // the comp's 24 px offset.
    EXPECT_EQ (freq[9].box.getCentreX(),
               juce::roundToInt (24.0f + SpectrumComp::xOfFrequency (panel.getSpectrumComp().getPlotArea(), 10000.0f)));
}

TEST (SpectrumComp, WhatIsShownFollowsTheSettingsAndTheSources)
{
    cmn::FftAnalyser<float>::Ptr in (new cmn::FftAnalyser<float>());
    ::LevelMeasurer::Ptr meter (new ::LevelMeasurer());
    {
        // The first two source slots are the input and output analysers; only the input ones are
        // given here.
        SpectrumComp comp ({ in.get(), nullptr, meter.get(), nullptr }, nullptr, productSettings());
        EXPECT_TRUE (comp.showsSpectrum (0));
        EXPECT_FALSE (comp.showsSpectrum (1)) << "no output analyser";
        EXPECT_FALSE (comp.showsTimeline (0)) << "the product leaves timelines off";
        // Building the view makes it a listener of the analyser, which is what lets pushes get
        // analysed.
        EXPECT_EQ (in->getNumListeners(), 1);
    }
    // Destroying the view removes that listener again.
    EXPECT_EQ (in->getNumListeners(), 0) << "the listener leaves with the view";

    auto s = productSettings();
    // Turning on the timelines for A shows a timeline in place of that spectrum.
    s.flags = SpectrumComp::showTimelinesA;
    SpectrumComp lines ({ in.get(), nullptr, meter.get(), nullptr }, nullptr, s);
    EXPECT_FALSE (lines.showsSpectrum (0));
    EXPECT_TRUE (lines.showsTimeline (0));
    EXPECT_TRUE (lines.isDbGridShown());
    // The dB grid still shows with timelines, but the frequency grid needs a spectrum to be shown.
    EXPECT_FALSE (lines.isFreqGridShown()) << "the frequency grid needs the spectra";
}

TEST_F (SpectrumRender, ASinePeaksAtItsFrequencyOnTheDefaultBackground)
{
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    // 48 kHz with 512-sample blocks, to match the blocks feedSine pushes.
    analyser->prepare (48000.0, 512);
    SpectrumComp comp ({ nullptr, analyser.get(), nullptr, nullptr }, &manager, productSettings());
    comp.setStrokeWidth (1, 4.0f);
    // The output is drawn as a 4 px stroke with no fill, so its peak is a thin red line.
    comp.setFillFlags (1, 0);
    comp.setBounds (12, 10, 1176, 620);
    target.addAndMakeVisible (comp);
    manager.attachTo (target);

    // Bin 85 of a 4096-point transform at 48 kHz: 85 * 11.72 Hz ≈ 996 Hz. Sitting on a bin centre
    // keeps the peak from being lowered by falling between two bins.
    const double f = 85 * 48000.0 / 4096.0; // on a bin centre, about 996 Hz
    feedSine (*analyser, f, 1.0f);
    const auto image = frames();

    // Transparent background colour: the default dark blue.
    EXPECT_EQ (image.getPixelAt (14, 12), juce::Colour (SpectrumComp::defaultBackground));

    // The highest red pixel of the output curve.
    int peakX = -1, peakY = 10000;
    // Scans each column from the top, but only down to the best y found so far. The first hit in a
    // column is its topmost red pixel, and a later column wins only if it is higher.
    for (int x = 12; x < 12 + 1176; ++x)
        for (int y = 10; y < peakY; ++y)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() < 60)
            {
                peakY = y;
                peakX = x;
                break;
            }
    // xOfFrequency works relative to the component, so the comp's x of 12 is added.
    const float expectedX = 12.0f + SpectrumComp::xOfFrequency (comp.getPlotArea(), (float) f);
    EXPECT_NEAR ((float) peakX, expectedX, 1.5f);
    // A full-scale sine averages to about -6 dB.
    const float expectedY = 10.0f + 3.0f + 614.0f * SpectrumComp::normalisedY (-6.02f);
    // A 1.5 dB tolerance in pixels is 1.5 * 614 / 108 ≈ 8.5 px.
    EXPECT_NEAR ((float) peakY, expectedY, 1.5f * 614.0f / 108.0f) << "within 1.5 dB: the rounded corners blunt a narrow peak";

    target.removeChildComponent (&comp);
}

TEST_F (SpectrumRender, PanelSnapshotsAtScaleOneAndTwo)
{
    cmn::FftAnalyser<float>::Ptr in (new cmn::FftAnalyser<float>()), out (new cmn::FftAnalyser<float>());
    in->prepare (48000.0, 512);
    out->prepare (48000.0, 512);
    auto settings = productSettings();
    // A half-transparent red output is drawn over the grey input.
    settings.outputColour = juce::Colour (0x80a1292a);
    SpectrumPanel panel ({ in.get(), out.get(), nullptr, nullptr }, &manager, settings);
    panel.setStrokeWidth (1, 4.0f);
    panel.setFillFlags (1, 0);
    panel.setBounds (target.getLocalBounds());
    target.addAndMakeVisible (panel);
    manager.attachTo (target);
    feedSine (*in, 220.0, 0.3f);
    feedSine (*out, 440.0, 0.9f);

    for (float scale : { 1.0f, 2.0f })
    {
        // Invalidating the curves makes each scale draw them anew instead of reusing an image kept
        // at another scale.
        panel.getSpectrumComp().invalidateCurves();
        const auto image = layerSnapshot (manager, target, scale);
        saveSnapshot (image, "spectrum_panel_x" + juce::String ((int) scale) + ".png");
        // Reads a pixel given in layout coordinates by multiplying by the scale and rounding.
        const auto px = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
        // x 10 lies in the 24 px label strip, while (600, 320) is expected to show the plot
        // background.
        EXPECT_EQ (px (10, 300), juce::Colour (SpectrumPanel::backgroundColour)) << "label strip";
        EXPECT_EQ (px (600, 320), juce::Colour (SpectrumComp::defaultBackground)) << "plot shows the rendered frame";
        // The 0 dB grid line (entry y already counts the plot's top once).
        const auto& comp = panel.getSpectrumComp();
        const float zeroY = comp.getPlotArea().getY() + comp.getZeroDbY();
        // The pixel at the 0 dB line, nudged 0.4 px down, differs from the background because the
        // grid line covers it.
        EXPECT_NE (px (700, zeroY + 0.4f), juce::Colour (SpectrumComp::defaultBackground));
    }
    target.removeChildComponent (&panel);
}

// The curves are kept as an image between analyser frames: what a frame shows must be what
// filling and stroking the curves straight into it showed, at every pixel ratio.
TEST_F (SpectrumRender, TheKeptCurveImageShowsWhatDrawingThePathsStraightShowed)
{
    cmn::FftAnalyser<float>::Ptr in (new cmn::FftAnalyser<float>()), out (new cmn::FftAnalyser<float>());
    in->prepare (48000.0, 512);
    out->prepare (48000.0, 512);
    const auto settings = productSettings();
    SpectrumComp comp ({ in.get(), out.get(), nullptr, nullptr }, &manager, settings);
    comp.setStrokeWidth (1, 4.0f);
    comp.setFillFlags (1, 0);
    comp.setBounds (12, 10, 1176, 620);
    target.addAndMakeVisible (comp);
    manager.attachTo (target);
    feedSine (*in, 220.0, 0.3f);
    feedSine (*out, 440.0, 0.9f);

    const auto plot = comp.getPlotArea();
    struct Curve
    {
        cmn::FftAnalyser<float>* analyser;
        juce::Colour colour;
        int fillFlags;
        float strokeWidth;
    };
    // The input curve is closed to the bottom with a gradient fill and a 2 px stroke. The output
    // is an unfilled 4 px stroke, as set on comp above.
    const Curve curves[] { { in.get(), settings.inputColour, SpectrumComp::closeToBottom | SpectrumComp::gradientFill, 2.0f },
                           { out.get(), settings.outputColour, 0, 4.0f } };

    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        comp.invalidateCurves();
        // Three frames are rendered, so the one compared comes after the renderer has been set up
        // and has drawn its curves.
        const auto kept = frames (3, scale);

        juce::Image straight (juce::Image::ARGB, kept.getWidth(), kept.getHeight(), true);
        {
            juce::Graphics g (straight);
            // The straight drawing repeats the frame's steps in order: clear, scissor to the
            // scaled bounds, map 1176 x 620 layout units onto them, fill the background, then clip
            // to the plot inset by 4 and draw each curve.
            g.fillAll (juce::Colour (cmn::RenderManager::clearColour));
            cmn::vg::Context vg;
            vg.beginFrame (g, scale);
            const auto r = cmn::RenderManager::scaledBounds (comp.getBounds(), scale);
            vg.scissor (r);
            vg.transform (juce::AffineTransform::translation ((float) r.getX(), (float) r.getY()));
            // At a scale of 1.5 the bounds 12, 10, 1176 x 620 become 18, 15, 1764 x 930, so each
            // layout unit is 1.5 px.
            vg.transform (juce::AffineTransform::scale ((float) r.getWidth() / 1176.0f, (float) r.getHeight() / 620.0f));
            vg.beginPath();
            vg.rect ({ 0.0f, 0.0f, 1176.0f, 620.0f });
            vg.fillColour (juce::Colour (SpectrumComp::defaultBackground));
            vg.fill();
            vg.scissor (plot.reduced (4.0f));
            for (auto& c : curves)
            {
                juce::Path path;
                // Each path is built from the stopped analyser's held average, the same data the
                // kept image was drawn from.
                c.analyser->buildSpectrumPath (path, plot, 20.0f, SpectrumComp::minFreq, SpectrumComp::maxFreq,
                                               SpectrumComp::bottomDb, SpectrumComp::topDb);
                // The zero-dB y and the fill alpha come from the same comp and settings, so only
                // the way the drawing is kept can make the two images differ.
                const auto shape = SpectrumComp::makeCurveShape (path, plot, comp.getZeroDbY(), c.fillFlags, 20.0f);
                SpectrumComp::drawCurveShape (vg, shape, c.colour, c.colour.withAlpha (settings.fillAlpha), c.fillFlags,
                                              c.strokeWidth);
            }
            vg.endFrame();
        }

        int differing = 0, largest = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
            {
                const auto a = kept.getPixelAt (x, y), b = straight.getPixelAt (x, y);
                // Takes the largest of the three channel differences at a pixel. A pixel counts as
                // differing above 3, and the largest difference is reported on failure.
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()));
                largest = juce::jmax (largest, d);
                differing += d > 3 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << "largest channel difference " << largest;
        // Guards against both images being blank: the centre of the kept frame must not be the
        // clear colour.
        EXPECT_NE (kept.getPixelAt (kept.getWidth() / 2, kept.getHeight() / 2), juce::Colour (cmn::RenderManager::clearColour));
    }
    target.removeChildComponent (&comp);
}
