#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Two-port series adaptor: its own port carries the sum of its ports' voltages. */
template <typename Port1Type, typename Port2Type>
class WDFSeriesT final : public BaseWDF
{
public:
    WDFSeriesT (Port1Type& p1, Port2Type& p2) : port1 (p1), port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        calcImpedance();
    }

    void calcImpedance() override
    {
        R = port1.R + port2.R;
        G = 1.0f / R;
        port1Reflect = port1.R / R;
    }

    /** Clears the adaptor's own waves, not its ports'. */
    void reset() noexcept { resetWaves(); }

    float reflected() noexcept
    {
        const auto b1 = port1.reflected();
        const auto b2 = port2.reflected();
        b = -(b1 + b2);
        return b;
    }

    void incident (float x) noexcept
    {
        const auto a1 = port1.b - (x + port1.b + port2.b) * port1Reflect;
        port1.incident (a1);
        port2.incident (-(x + a1));
        a = x;
    }

private:
    Port1Type& port1;
    Port2Type& port2;
    float port1Reflect = 1.0f;
};
} // namespace kvb::wdft
