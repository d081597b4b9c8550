#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An ideal voltage source, a resistor and a capacitor in series as one adapted
    port: R = T / (2 C) + Rv. The source's positive terminal faces the port's
    minus side (b = -(z + Vs)).

    The state update follows the trapezoidal rule for the capacitor: with the port
    current i = (a - b) / (2 R), the capacitor history advances by T/C * i, which is
    (a - b) * T / (T + 2 C Rv) in wave terms. */
template <typename FloatType = float>
class ResistiveCapacitiveVoltageSourceT final : public BaseWDF
{
public:
    ResistiveCapacitiveVoltageSourceT (FloatType ohms, FloatType farads, FloatType sampleRate = (FloatType) 48000)
        : resistance (ohms), capacitance (farads), period (FloatType (1) / sampleRate)
    {
        calcImpedance();
    }

    void setVoltage (float volts) noexcept { Vs = volts; }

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
        const auto twoC = FloatType (2) * capacitance;
        R = (float) (period / twoC + resistance);
        G = 1.0f / R;
        k = (float) (period / (period + twoC * resistance));
    }

    void incident (float x) noexcept
    {
        a = x;
        z -= (a - b) * k;
    }
    float reflected() noexcept
    {
        b = -(z + Vs);
        return b;
    }

private:
    float Vs = 0.0f;
    FloatType resistance;
    FloatType capacitance;
    float k = 0.0f;
    float z = 0.0f;
    FloatType period;
};
} // namespace kvb::wdft
