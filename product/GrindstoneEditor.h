#pragma once

#include "framework/editor/PluginEditor.h"

class GrindstoneProcessor;

/** Korvane-Grindstone's editor: the framework editor with the product's panels, default size and
    trace colours. Message thread. */
class GrindstoneEditor : public cmn::PluginEditor
{
public:
    explicit GrindstoneEditor (GrindstoneProcessor& p);
    ~GrindstoneEditor() override;

    juce::Point<int> getDefaultSize() const override { return { 1200, 800 }; }
    std::unique_ptr<cmn::PluginPanel> createMainPanel() override;
    std::unique_ptr<juce::Component> createControlPanel() override;
    std::unique_ptr<juce::Component> createCompactControlPanel() override;
    std::unique_ptr<juce::Component> createControlPanelFrame (cmn::PluginEditor& editor, juce::Component& panel) override;
    void createControlPanelControls (juce::Component& panel) override;
    bool isControlPanelFrameCollapsed() const override;
    void setControlPanelFrameCollapsed (bool collapsed) override;
    std::unique_ptr<juce::Component> createPresetsComponent() override;

    /** Grey at alpha 0x80: the input trace. */
    const juce::Colour inputColour { juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x80) };
    /** Red at alpha 0.5: the output trace, and made opaque the control panel's accent. */
    const juce::Colour outputColour { juce::Colour (0xffa1292a).withAlpha (0.5f) };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrindstoneEditor)
};
