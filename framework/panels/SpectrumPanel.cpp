/*
 * Shows a SpectrumComp with dB labels in a column on its left and frequency labels in a row below
 * it. Each column or row is reserved only while the matching grid is shown. resized sets the
 * reserved space, and paint fills the background and draws the label boxes worked out by
 * getDbLabels and getFrequencyLabels from the comp's bounds, plot area and grid. The editor
 * constructor also routes the comp's renderer exclusion to the editor.
 */
#include "framework/panels/SpectrumPanel.h"

#include "framework/resources/Fonts.h"
#include "framework/editor/PluginEditor.h"

namespace cmn
{
SpectrumPanel::SpectrumPanel (PluginEditor& e, const SpectrumComp::DisplaySettings& settings)
    : SpectrumPanel (SpectrumComp::Sources::of (e.getPluginProcessor()), &e.getRenderManager(), settings)
{
    editor = &e;
    // The lambda holds a reference to the editor, so the editor must outlive this panel.
    comp.excludeRendererAreas = [&e] (juce::Graphics& g, juce::Component& self) { e.excludeRendererAreas (g, self); };
}

SpectrumPanel::SpectrumPanel (SpectrumComp::Sources sources, RenderManager* renderManager,
                              const SpectrumComp::DisplaySettings& settings)
    : PluginPanel (nullptr), comp (sources, renderManager, settings)
{
    setOpaque (true);
    setSize (250, 250);
    addAndMakeVisible (comp);
}

juce::String SpectrumPanel::frequencyLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    // For example, 500 gives "500 Hz" and 1500 gives "1.5 kHz".
    return juce::String (hz / 1000.0f, 1) + " kHz";
}

void SpectrumPanel::resized()
{
    // Each margin is clamped to the panel size so the comp never gets negative bounds.
    const int left = comp.isDbGridShown() ? juce::jmin (dbLabelWidth, getWidth()) : 0;
    const int bottom = comp.isFreqGridShown() ? juce::jmin (freqLabelHeight, getHeight()) : 0;
    comp.setBounds (left, 0, getWidth() - left, getHeight() - bottom);
}

std::vector<SpectrumPanel::Label> SpectrumPanel::getDbLabels() const
{
    std::vector<Label> labels;
    if (! comp.isDbGridShown())
        return labels;
    const auto c = comp.getBounds();
    const auto plot = comp.getPlotArea();
    const int plotTop = c.getY() + (int) plot.getY();
    const int plotBottom = plotTop + (int) plot.getHeight();
    for (auto& e : comp.getDbGrid())
    {
        // Only even values carry a label, so that neighbouring labels never crowd.
        if (juce::roundToInt (e.db) % 2 != 0)
            continue;
        // The label's top sits 6 px above its grid line and is clamped to the plot's vertical
        // range.
        int top = juce::jlimit (plotTop, plotBottom, plotTop + juce::roundToInt (e.y - 6.0f));
        if (! comp.isFreqGridShown())
            top = juce::jmin (top, plotBottom - (int) labelFontHeight);
        // The box lies in the reserved column left of the comp, with 2 px left before the comp.
        labels.push_back ({ e.label, { c.getX() - dbLabelWidth, top, dbLabelWidth - 2, (int) labelFontHeight } });
    }
    return labels;
}

std::vector<SpectrumPanel::Label> SpectrumPanel::getFrequencyLabels() const
{
    std::vector<Label> labels;
    if (! comp.isFreqGridShown())
        return labels;
    const auto c = comp.getBounds();
    const auto& f = SpectrumComp::gridFrequencies();
    // The last grid frequency has its line but no label.
    for (size_t i = 0; i + 1 < f.size(); ++i)
    {
        // Each box is 50 px wide and centred on its line, but never starts left of the comp.
        const int x = juce::roundToInt (SpectrumComp::xOfFrequency (comp.getPlotArea(), f[i]) + (float) c.getX() - 25.0f);
        labels.push_back ({ frequencyLabel (f[i]), { juce::jmax (c.getX(), x), c.getBottom(), 50, (int) labelFontHeight } });
    }
    return labels;
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    juce::Font font (labelFontHeight);
    if (auto* fonts = Fonts::getCurrent())
        font = fonts->getRegularFont().withHeight (labelFontHeight);
    g.setFont (font);
    const auto colour = juce::Colour (labelColour).withAlpha (labelAlpha);
    g.setColour (colour);

    for (auto& l : getDbLabels())
        g.drawFittedText (l.text, l.box, juce::Justification::centredRight, 1);
    for (auto& l : getFrequencyLabels())
        g.drawFittedText (l.text, l.box, juce::Justification::centred, 1);
    if (comp.isFreqGridShown())
    {
        const auto c = comp.getBounds();
        // A 1 px line along the comp's bottom edge, at about half alpha.
        g.setColour (colour.withAlpha (0x80 / 255.0f));
        g.fillRect (c.getX(), c.getBottom(), c.getWidth(), 1);
    }
}

} // namespace cmn
