#pragma once

#include "framework/controls/ParamControlBase.h"

namespace cmn
{
/** A film-strip picture whose frame the owner sets (the panel's LEDs). Message thread. */
class ParamControlStatic : public ParamControlBase
{
public:
    using ParamControlBase::ParamControlBase;

    /** Clamped to the strip's frames; without frames the control paints blue. */
    void setFrameIndex (int index);
};

} // namespace cmn
