/*
 * Models a resistor in parallel with a capacitor as one adapted leaf port. Its reflected wave
 * depends only on a state z built from the previous sample's waves. calcImpedance derives both the
 * port resistance and the gain k, so each setter recomputes them and the ancestors through
 * propagateImpedanceChange.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** A resistor in parallel with a capacitor as one adapted port:
    R = Rv ∥ T / (2 C). */
template <typename FloatType = float>
class ResistorCapacitorParallelT final : public BaseWDF
{
public:
    ResistorCapacitorParallelT (FloatType ohms, FloatType farads, FloatType sampleRate = (FloatType) 48000)
        : resistance (ohms), capacitance (farads), period (FloatType (1) / sampleRate)
    {
        calcImpedance();
    }

    void setResistance (FloatType ohms)
    {
        if (ohms == resistance)
            return;
        resistance = ohms;
        propagateImpedanceChange();
    }
    FloatType getResistance() const noexcept { return resistance; }

    void setCapacitance (FloatType farads)
    {
        if (farads == capacitance)
            return;
        capacitance = farads;
        propagateImpedanceChange();
    }

    void setSampleRate (FloatType sampleRate)
    {
        period = FloatType (1) / sampleRate;
        propagateImpedanceChange();
    }

    void reset() noexcept { z = a = b = 0.0f; }

    void calcImpedance() override
    {
        const auto twoRC = FloatType (2) * resistance * capacitance;
        // Example: 10 kΩ and 10 nF at 48 kHz give T ≈ 20.83 µs and 2RC = 200 µs, so R = 10000 ·
        // 20.83 / 220.83 ≈ 943 Ω and k = 200 / 220.83 ≈ 0.906.
        R = (float) (period * resistance / (period + twoRC));
        G = 1.0f / R;
        k = (float) (twoRC / (period + twoRC));
    }

    void incident (float x) noexcept
    {
        a = x;
        // z becomes a + b minus its old value, and the next reflected() scales it by k.
        z = a + b - z;
    }
    float reflected() noexcept
    {
        b = z * k;
        return b;
    }

private:
    FloatType resistance;
    FloatType capacitance;
    float k = 0.0f;
    float z = 0.0f;
    FloatType period;
};
} // namespace kvb::wdft
