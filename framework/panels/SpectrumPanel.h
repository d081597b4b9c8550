#pragma once

#include "framework/editor/PluginPanel.h"
#include "framework/meters/SpectrumComp.h"

namespace cmn
{
/** The full view's main area: the spectrum view framed by its dB labels on the left and its
    frequency labels underneath. */
class SpectrumPanel : public PluginPanel
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff17212b;
    static constexpr juce::uint32 labelColour = 0xffc0c0c0;
    static constexpr float labelAlpha = 153.0f / 255.0f;
    static constexpr float labelFontHeight = 13.0f;
    static constexpr int dbLabelWidth = 24, freqLabelHeight = 20;

    /** The editor's processor, render manager and renderer areas. */
    SpectrumPanel (PluginEditor& editor, const SpectrumComp::DisplaySettings& settings);
    /** Without an editor: the view shows `sources` through `renderManager`. */
    SpectrumPanel (SpectrumComp::Sources sources, RenderManager* renderManager,
                   const SpectrumComp::DisplaySettings& settings);

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Input (0) or output (1) curve. */
    void setFillFlags (int curve, int fillFlags) { comp.setFillFlags (curve, fillFlags); }
    void setStrokeWidth (int curve, float width) { comp.setStrokeWidth (curve, width); }

    SpectrumComp& getSpectrumComp() noexcept { return comp; }

    struct Label
    {
        juce::String text;
        juce::Rectangle<int> box;
    };
    /** The axis labels as paint draws them, from the last layout. */
    std::vector<Label> getDbLabels() const;
    std::vector<Label> getFrequencyLabels() const;

    /** "20 Hz", "640 Hz", "2.5 kHz", "10.0 kHz". */
    static juce::String frequencyLabel (float hz);

private:
    SpectrumComp comp;
};

} // namespace cmn
