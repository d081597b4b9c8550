/*
 * Supplies the pieces the framework editor asks for: a spectrum main panel in the trace colours,
 * the full control panel at scale 0.5, the compact strip, a collapsible frame around a control
 * panel, and the presets view. Building a control panel and creating its controls are separate
 * calls, so createControlPanelControls must run after the panel exists for its knobs and switches
 * to appear.
 */
#include "product/GrindstoneEditor.h"

#include "framework/panels/PluginControlPanelFrame.h"
#include "framework/panels/SpectrumPanel.h"
#include "pedalboard/presets/PresetsComp.h"
#include "product/GrindstoneCompactPanel.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneProcessor.h"

GrindstoneEditor::GrindstoneEditor (GrindstoneProcessor& p) : cmn::PluginEditor (p)
{
}

GrindstoneEditor::~GrindstoneEditor() = default;

std::unique_ptr<cmn::PluginPanel> GrindstoneEditor::createMainPanel()
{
    cmn::SpectrumComp::DisplaySettings settings;
    // The input trace here uses alpha 0xbf, replacing the member's 0x80.
    settings.inputColour = inputColour.withAlpha ((juce::uint8) 0xbf);
    settings.outputColour = outputColour;
    auto panel = std::make_unique<cmn::SpectrumPanel> (*this, settings);
    panel->setStrokeWidth (1, 4.0f);
    panel->setFillFlags (1, 0);
    return panel;
}

std::unique_ptr<juce::Component> GrindstoneEditor::createControlPanel()
{
    return std::make_unique<GrindstoneCtrlPanel> (this, GrindstoneCtrlPanel::fullViewScale, false);
}

std::unique_ptr<juce::Component> GrindstoneEditor::createControlPanelFrame (cmn::PluginEditor& editor, juce::Component& panel)
{
    // A component that is not a PluginControlPanel gets no frame, and the empty pointer says so.
    if (auto* p = dynamic_cast<cmn::PluginControlPanel*> (&panel))
        return std::make_unique<cmn::PluginControlPanelFrame> (&editor, *p);
    return {};
}

void GrindstoneEditor::createControlPanelControls (juce::Component& panel)
{
    if (auto* p = dynamic_cast<cmn::PluginControlPanel*> (&panel))
        p->createControls();
}

bool GrindstoneEditor::isControlPanelFrameCollapsed() const
{
    // With no frame, the panel counts as not collapsed.
    auto* frame = dynamic_cast<cmn::PluginControlPanelFrame*> (getControlPanelFrame());
    return frame != nullptr && frame->isCollapsed();
}

void GrindstoneEditor::setControlPanelFrameCollapsed (bool collapsed)
{
    if (auto* frame = dynamic_cast<cmn::PluginControlPanelFrame*> (getControlPanelFrame()))
        frame->setCollapsed (collapsed);
}

std::unique_ptr<juce::Component> GrindstoneEditor::createCompactControlPanel()
{
    return std::make_unique<GrindstoneCompactPanel> (*this, cmn::PluginControlPanelCompact::editorScale);
}

std::unique_ptr<juce::Component> GrindstoneEditor::createPresetsComponent()
{
    // The presets view is made only when the processor's manager is a gsc::PresetManager;
    // otherwise it returns null.
    if (auto* manager = dynamic_cast<gsc::PresetManager*> (static_cast<GrindstoneProcessor*> (getAudioProcessor())->getPresetManager()))
        return std::make_unique<gsc::PresetsComp> (*manager);
    return {};
}
