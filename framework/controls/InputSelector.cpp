#include "framework/controls/InputSelector.h"

#include "framework/look/KvLook.h"
#include "framework/core/ParamIds.h"
#include "framework/audio/PluginProcessor.h"

namespace cmn
{
InputSelector::InputSelector (PluginProcessor& processor)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter (ParamIds::inMode));
    if (choice == nullptr)
        return;

    comboBox = std::make_unique<juce::ComboBox> (choice->getName (100));
    comboBox->getProperties().set (KvLook::styleProperty, "InputSelector");
    comboBox->addItemList (choice->choices, 1);
    // No notification: a pending one would reach the attachment once the editor's message loop
    // runs and write the box's choice back to the parameter, an edit nobody made (a step to
    // undo, and the host's value replaced in a host that had changed it meanwhile).
    comboBox->setSelectedId (1, juce::dontSendNotification);
    comboBox->setTooltip ("Input channels");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Sets the box to the parameter's choice now, and keeps both in step from then on.
    attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*choice, *comboBox, &processor.getUndoManager());
    addAndMakeVisible (*comboBox);
}

InputSelector::~InputSelector()
{
    attachment.reset();
}

void InputSelector::resized()
{
    if (comboBox != nullptr)
        comboBox->setBounds (getLocalBounds());
}

} // namespace cmn
