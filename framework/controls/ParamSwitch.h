#pragma once

#include "framework/controls/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A two-state film-strip switch bound to a boolean host parameter: frame 1 when on. */
class ParamSwitch : public ParamControlBase
{
public:
    class SwitchButton : public juce::Button
    {
    public:
        SwitchButton (ParamSwitch& owner, const juce::String& name);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        ParamSwitch& owner;
    };

    /** Takes ownership of the strip. */
    ParamSwitch (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamSwitch() override;

    void resized() override;
    void paint (juce::Graphics&) override {}
    /** The button carries the same tooltip. */
    void setTooltip (const juce::String& text) override;

    SwitchButton& getButton() noexcept { return button; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

private:
    SwitchButton button;
    juce::String parameterId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

} // namespace cmn
