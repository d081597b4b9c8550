#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Base of the elements that terminate a tree at its top (sources, nonlinear roots).
    A root has no parent, so an impedance change stops here. */
class RootWDF : public BaseWDF
{
public:
    void propagateImpedanceChange() override { calcImpedance(); }
};
} // namespace kvb::wdft
