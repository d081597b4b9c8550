#pragma once

#include "framework/controls/ControlImageStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginProcessor;

/** The base of every panel control (knobs, switches, LEDs): owns the control's film strip and
    draws the current frame. A control without a strip is opaque and fills itself blue, so a
    missing image shows at a glance. Message thread.
*/
class ParamControlBase : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    /** Takes ownership of the strip (may be null). */
    ParamControlBase (PluginProcessor& processor, ControlImageStrip* strip);
    ~ParamControlBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    ControlImageStrip* getStrip() const noexcept { return strip.get(); }
    PluginProcessor& getProcessor() const noexcept { return processor; }
    int getFrameIndex() const noexcept { return frameIndex; }

    /** Where the panel puts this control in a panel of that size; empty without a strip. */
    juce::Rectangle<int> getBoundsInPanel (int panelWidth, int panelHeight) const noexcept;

    /** Drawn when there is no image to show. */
    static constexpr juce::uint32 missingImageColour = 0xff0000ff;
    /** Colour whose alpha the film-strip controls draw with while the mouse is over them. */
    static constexpr juce::uint32 highlightColour = 0xe6c0c0c0;
    static constexpr juce::uint32 normalColour = 0xffc0c0c0;

protected:
    /** Binds a slider to the parameter as every slider control does: the parameter's range
        (its interval set again from the float range) into `range` and the slider, 0 decimals
        above 10, the current value, no JUCE value popup, the processor's attachment, then
        double-click-to-value off (the attachment turns it on) with the default and Alt kept
        for a panel to enable. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
        bindSlider (juce::Slider& slider, const juce::RangedAudioParameter& parameter, juce::NormalisableRange<double>& range);

    PluginProcessor& processor;
    std::unique_ptr<ControlImageStrip> strip;
    int frameIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (ParamControlBase)
};

/** True while the mouse is over the component (a touch or pen only while it drags) and both
    the component and its parent are enabled: film-strip controls then draw slightly faded. */
bool isControlHighlighted (const juce::Component& c);

} // namespace cmn
