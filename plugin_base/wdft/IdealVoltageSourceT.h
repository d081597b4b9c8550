#pragma once

#include "plugin_base/wdft/RootWDF.h"

namespace kvb::wdft
{
/** Ideal voltage source as the root of a tree. Per sample:
    source.incident (child.reflected()); child.incident (source.reflected()). */
template <typename ChildType>
class IdealVoltageSourceT final : public RootWDF
{
public:
    explicit IdealVoltageSourceT (ChildType& next) { next.connectToParent (this); }

    void setVoltage (float volts) noexcept { Vs = volts; }

    void reset() noexcept { resetWaves(); }

    void calcImpedance() override {}

    void incident (float x) noexcept { a = x; }
    float reflected() noexcept
    {
        b = 2.0f * Vs - a;
        return b;
    }

private:
    float Vs = 0.0f;
};
} // namespace kvb::wdft
