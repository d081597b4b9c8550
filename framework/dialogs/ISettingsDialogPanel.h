#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PropertiesPanel;

/** A page of the settings dialog; its rows are searchable through its properties panel. */
class ISettingsDialogPanel : public juce::Component
{
public:
    /** The page's rows, or null when it has none to search. */
    virtual PropertiesPanel* getPropertiesPanel() = 0;
};

} // namespace cmn
