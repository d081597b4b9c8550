#pragma once

#include "framework/look/AppShapeButton.h"

namespace cmn
{
/** The close button of panels and dialogs: a close cross on a themed round background; a click
    runs onClick. */
class DismissButton : public AppShapeButton
{
public:
    DismissButton() = default;
};

} // namespace cmn
