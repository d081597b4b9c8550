#pragma once

#include "plugin_base/presets/PresetManager.h"

#include <memory>

namespace kvb::ProgramAdapter
{

/** The host's numbered program list as a plug-in offers it. Host message thread. */
class BaseProgramAdapter
{
public:
    virtual ~BaseProgramAdapter() = default;
    virtual int getNumPrograms() = 0;
    virtual int getCurrentProgram() = 0;
    virtual void setCurrentProgram (int index) = 0;
    virtual juce::String getProgramName (int index) = 0;
    virtual void changeProgramName (int index, const juce::String& newName) = 0;
};

/** Programs as positions in the preset map. Refers to the processor's preset-manager member
    rather than the manager, so it can exist before the manager does. */
class PresetsProgramAdapter : public BaseProgramAdapter
{
public:
    explicit PresetsProgramAdapter (std::unique_ptr<PresetManager>& managerMember) : manager (managerMember) {}

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

private:
    std::unique_ptr<PresetManager>& manager;
};

} // namespace kvb::ProgramAdapter
