#pragma once

#include "framework/controls/CPUMeter.h"
#include "framework/controls/DryWetControl.h"
#include "framework/controls/InputSelector.h"
#include "framework/controls/OsControl.h"
#include "framework/meters/StatusBarLevelMeter.h"

namespace cmn
{
/** The strip along the bottom of the full view: bypass, input selector and input meter on the
    left; dry/wet, oversampling, CPU and the output meter on the right. The three 56-pixel
    buttons hide one by one, dry/wet first, as the bar narrows. Message thread. */
class PluginStatusBar : public juce::Component
{
public:
    /** The power glyph, drawn bright while processing and plain while bypassed. */
    class BypassButton : public juce::Button
    {
    public:
        BypassButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    /** The input and output meters. */
    using LevelMeter = StatusBarLevelMeter;

    PluginStatusBar (juce::Component& owner, PluginProcessor& processor);
    ~PluginStatusBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    BypassButton& getBypassButton() noexcept { return *bypassButton; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    juce::Component& getInputMeter() noexcept { return *inputMeter; }
    juce::Component& getOutputMeter() noexcept { return *outputMeter; }
    CPUMeter& getCpuMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWetControl; }
    OsControl& getOsControl() noexcept { return *osControl; }

    static constexpr int barHeight = 32;
    static constexpr int edgeMargin = 11;
    static constexpr int gap = 11;
    static constexpr int inputSelectorWidth = 100;
    static constexpr int selectorMeterGap = 5;
    static constexpr int meterWidth = 120;
    static constexpr int buttonWidth = 56;

private:
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<InputSelector> inputSelector;
    // Slots of the input and output level meters: the faders bound to "in_level" and
    // "out_level" take these places once they exist.
    std::unique_ptr<juce::Component> inputMeter, outputMeter;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWetControl;
    std::unique_ptr<OsControl> osControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};

} // namespace cmn
