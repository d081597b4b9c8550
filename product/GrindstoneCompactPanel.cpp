#include "product/GrindstoneCompactPanel.h"

#include "framework/editor/PluginEditor.h"
#include "product/GrindstoneCtrlPanel.h"

GrindstoneCompactPanel::GrindstoneCompactPanel (cmn::PluginEditor& editor, float scale)
    : cmn::PluginControlPanelCompact (editor, scale)
{
    embedPanel (&editor, editor.getPluginProcessor());
}

GrindstoneCompactPanel::GrindstoneCompactPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor,
                                                juce::Component& popupOwner, float scale)
    : cmn::PluginControlPanelCompact (editor, processor, popupOwner, scale)
{
    embedPanel (editor, processor);
}

GrindstoneCompactPanel::~GrindstoneCompactPanel()
{
    embeddedPanel.reset();
}

void GrindstoneCompactPanel::embedPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor)
{
    embeddedPanel = std::make_unique<GrindstoneCtrlPanel> (editor, processor, panelScale, true);
    // Its controls take clicks; its background passes them to the strip.
    embeddedPanel->setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*embeddedPanel);
}

void GrindstoneCompactPanel::resized()
{
    cmn::PluginControlPanelCompact::resized();
    if (embeddedPanel == nullptr)
        return;
    // Centred in (W 0.09, H 0.063, W 0.82, H 0.827815).
    // In double precision: at 1330 x 302 the x lands just below a half, and rounds to 173.
    const auto w = (double) getWidth(), h = (double) getHeight();
    const auto pw = (double) embeddedPanel->getWidth(), ph = (double) embeddedPanel->getHeight();
    embeddedPanel->setTopLeftPosition (juce::roundToInt ((w * 0.82 - pw) * 0.5 + w * 0.09),
                                       juce::roundToInt ((h * 0.827815 - ph) * 0.5 + h * 0.063));
}
