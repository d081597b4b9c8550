#pragma once

#include "framework/panels/PluginControlPanelCompact.h"

/** The product's compact strip: the framework's strip with a smaller product panel centred in
    its middle. Message thread. */
class GrindstoneCompactPanel : public cmn::PluginControlPanelCompact
{
public:
    GrindstoneCompactPanel (cmn::PluginEditor& editor, float scale);
    /** A strip on its own: popups open inside `popupOwner`. */
    GrindstoneCompactPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor, juce::Component& popupOwner,
                            float scale);
    ~GrindstoneCompactPanel() override;

    void resized() override;

    /** The embedded panel's scale. */
    static constexpr float panelScale = 0.48f;

private:
    void embedPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor);
};
