#pragma once

#include "framework/controls/StatusBarButton.h"

namespace kvb
{
class FloatParameter;
}

namespace cmn
{
/** Status-bar button for the dry/wet proportion ("dry_wet"): shows its value text and opens a
    popup with a slider for it. */
class DryWetControl : public StatusBarButton,
                      private juce::AudioProcessorParameter::Listener
{
public:
    class ButtonPopup;

    DryWetControl (juce::Component& owner, PluginProcessor& processor);
    ~DryWetControl() override;

    std::unique_ptr<juce::Component> createPopup() override;

    kvb::FloatParameter* getParameter() const noexcept { return parameter; }

private:
    juce::String computeValueText() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    PluginProcessor& processor;
    kvb::FloatParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetControl)
};

/** The dry/wet popup: one slider under its title. */
class DryWetControl::ButtonPopup : public StatusBarButton::SelectorPopup
{
public:
    ButtonPopup (juce::Component& owner, PluginProcessor& processor);
    ~ButtonPopup() override;

    ParameterFloatSelector& getSelector() noexcept { return dryWet; }

    static constexpr int width = 212;

private:
    ParameterFloatSelector dryWet;
};

} // namespace cmn
