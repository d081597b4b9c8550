#pragma once

#include "framework/controls/StatusBarButton.h"

namespace cmn
{
/** Status-bar button for oversampling: shows the factor ("os_factor") and opens a popup with
    the factor, the mode and the rendering settings. */
class OsControl : public StatusBarButton,
                  private juce::AudioProcessorParameter::Listener
{
public:
    class ButtonPopup;

    OsControl (juce::Component& owner, PluginProcessor& processor);
    ~OsControl() override;

    std::unique_ptr<juce::Component> createPopup() override;

    juce::AudioParameterChoice* getParameter() const noexcept { return parameter; }

private:
    juce::String computeValueText() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    PluginProcessor& processor;
    juce::AudioParameterChoice* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OsControl)
};

/** The oversampling popup. While "os_render_same" is on it is cut off right below that selector,
    hiding the separate rendering settings; it grows back when the switch goes off. */
class OsControl::ButtonPopup : public StatusBarButton::SelectorPopup
{
public:
    ButtonPopup (juce::Component& owner, PluginProcessor& processor);
    ~ButtonPopup() override;

    /** Takes the collapsed or the full height from "os_render_same". */
    void applyCollapseRule();

    int getCollapsedHeight() const noexcept { return collapsedHeight; }
    ParameterChoiceSelector& getRenderSameSelector() noexcept { return renderSame; }

    static constexpr int width = 170;

private:
    void itemPlaced (int index, int y) override;

    ParameterChoiceSelector factor, mode, renderSame;
    int collapsedHeight = 0;
    ParameterChoiceSelector renderFactor, renderMode;
};

} // namespace cmn
