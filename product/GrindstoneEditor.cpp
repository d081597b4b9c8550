#include "product/GrindstoneEditor.h"

#include "framework/SpectrumPanel.h"
#include "product/GrindstoneProcessor.h"

GrindstoneEditor::GrindstoneEditor (GrindstoneProcessor& p) : cmn::PluginEditor (p)
{
}

GrindstoneEditor::~GrindstoneEditor() = default;

std::unique_ptr<cmn::PluginPanel> GrindstoneEditor::createMainPanel()
{
    cmn::SpectrumComp::DisplaySettings settings;
    settings.inputColour = inputColour.withAlpha ((juce::uint8) 0xbf);
    settings.outputColour = outputColour;
    auto panel = std::make_unique<cmn::SpectrumPanel> (*this, settings);
    panel->setStrokeWidth (1, 4.0f);
    panel->setFillFlags (1, 0);
    return panel;
}

std::unique_ptr<juce::Component> GrindstoneEditor::createControlPanel()
{
    // The product's control panel hooks in here.
    return {};
}

std::unique_ptr<juce::Component> GrindstoneEditor::createCompactControlPanel()
{
    // The product's compact strip hooks in here.
    return {};
}
