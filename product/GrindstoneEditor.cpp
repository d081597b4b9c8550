#include "product/GrindstoneEditor.h"

#include "pedalboard/PresetsComp.h"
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

std::unique_ptr<juce::Component> GrindstoneEditor::createPresetsComponent()
{
    if (auto* manager = dynamic_cast<gsc::PresetManager*> (static_cast<GrindstoneProcessor*> (getAudioProcessor())->getPresetManager()))
        return std::make_unique<gsc::PresetsComp> (*manager);
    return {};
}
