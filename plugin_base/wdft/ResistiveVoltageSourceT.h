/*
 * Models a voltage source with a series resistance as one adapted leaf port. The port resistance
 * is the series resistance itself, so the reflected wave is the source voltage alone, whatever the
 * incident wave.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An ideal voltage source behind a series resistance. */
template <typename FloatType = float>
class ResistiveVoltageSourceT final : public BaseWDF
{
public:
    explicit ResistiveVoltageSourceT (FloatType ohms) : resistance (ohms) { calcImpedance(); }

    void setVoltage (float volts) noexcept { Vs = volts; }
    float getVoltage() const noexcept { return Vs; }

    void setResistance (FloatType ohms)
    {
        if (ohms == resistance)
            return;
        resistance = ohms;
        propagateImpedanceChange();
    }

    void reset() noexcept { a = b = 0.0f; }

    void calcImpedance() override
    {
        R = (float) resistance;
        G = 1.0f / R;
    }

    // The incident wave is only stored, for voltage() and current().
    void incident (float x) noexcept { a = x; }
    float reflected() noexcept
    {
        b = Vs;
        return b;
    }

private:
    float Vs = 0.0f;
    FloatType resistance;
};
} // namespace kvb::wdft
