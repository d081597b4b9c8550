#pragma once

#include "framework/look/KvLook.h"

namespace cmn
{
/** A KvLook that applies the current theme, and installs the default font named in the
    settings, when it is built: the base of component-specific looks. */
class LookWithCurrentTheme : public KvLook
{
public:
    LookWithCurrentTheme();
};

} // namespace cmn
