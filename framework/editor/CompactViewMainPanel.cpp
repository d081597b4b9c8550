/*
 * Stretches every child over the whole panel each time the panel is resized.
 */
#include "framework/editor/CompactViewMainPanel.h"

namespace cmn
{

void CompactViewMainPanel::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

} // namespace cmn
