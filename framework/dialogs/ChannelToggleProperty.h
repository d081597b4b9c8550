#pragma once

#include "framework/dialogs/PropertiesPanel.h"

#include <functional>

namespace cmn
{
/** An audio channel's "Enabled"/"Disabled" row: every change of its value, from this row or
    from a copy on the same value, calls onToggle. Message thread only. */
class ChannelToggleProperty : public PropertiesPanel::BoolComponent
{
public:
    static constexpr int rowHeight = 28;

    ChannelToggleProperty (const juce::String& name, bool initiallyOn, std::function<void (bool)> onToggle);

    /** A copy is a plain bool row on the same value. */
    std::unique_ptr<PropertiesPanelProperty> createCopy() override;

    void paint (juce::Graphics&) override;

    std::function<void (bool)> onToggle;

private:
    void valueChanged (juce::Value&) override;
};

} // namespace cmn
