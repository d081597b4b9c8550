/*
 * Answers the host's program questions from the preset manager the processor member holds, falling
 * back while it is null: one program, position 0, loads ignored and empty names.
 */
#include "plugin_base/presets/ProgramAdapter.h"

namespace kvb::ProgramAdapter
{

int PresetsProgramAdapter::getNumPrograms()
{
    return manager != nullptr ? manager->getNumPresets() : 1;
}

int PresetsProgramAdapter::getCurrentProgram()
{
    return manager != nullptr ? manager->getCurrentPresetPosition() : 0;
}

void PresetsProgramAdapter::setCurrentProgram (int index)
{
    if (manager == nullptr)
        return;
    manager->loadPresetAt (index);
}

juce::String PresetsProgramAdapter::getProgramName (int index)
{
    if (manager == nullptr)
        return {};
    auto* p = manager->getPresetAt (index);
    // An index for which getPresetAt finds no preset gives an empty name.
    return p != nullptr ? p->name : juce::String();
}

} // namespace kvb::ProgramAdapter
