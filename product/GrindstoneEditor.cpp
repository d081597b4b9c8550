#include "product/GrindstoneEditor.h"

#include "product/GrindstoneProcessor.h"

GrindstoneEditor::GrindstoneEditor (GrindstoneProcessor& p) : cmn::PluginEditor (p)
{
}

GrindstoneEditor::~GrindstoneEditor() = default;

std::unique_ptr<cmn::PluginPanel> GrindstoneEditor::createMainPanel()
{
    // The spectrum panel replaces this plain panel once it exists.
    return cmn::PluginEditor::createMainPanel();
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
