/*
 * Holds a fixed resistance as a leaf port of a wave digital tree. setResistance updates R and G
 * and then every ancestor's coefficients, while the wave methods only store the incident wave.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Plain resistor: adapted, so it reflects nothing. */
template <typename FloatType = float>
class ResistorT final : public BaseWDF
{
public:
    explicit ResistorT (FloatType ohms) : resistance (ohms) { calcImpedance(); }

    void setResistance (FloatType ohms)
    {
        // An equal value returns without recomputing the tree.
        if (ohms == resistance)
            return;
        resistance = ohms;
        propagateImpedanceChange();
    }
    FloatType getResistance() const noexcept { return resistance; }

    void reset() noexcept { resetWaves(); }

    void calcImpedance() override
    {
        R = (float) resistance;
        G = 1.0f / R;
    }

    void incident (float x) noexcept { a = x; }
    float reflected() noexcept
    {
        b = 0.0f;
        return b;
    }

private:
    FloatType resistance;
};
} // namespace kvb::wdft
