#pragma once

#include "framework/editor/PluginPanel.h"

namespace cmn
{

/** The compact view's main panel: every child fills it. */
class CompactViewMainPanel : public PluginPanel
{
public:
    using PluginPanel::PluginPanel;

    void resized() override;
};

} // namespace cmn
