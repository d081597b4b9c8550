#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An ideal voltage source in series with a capacitor (a coupling capacitor
    driven by the signal): R = T / (2 C). */
template <typename FloatType = float>
class CapacitiveVoltageSourceT final : public BaseWDF
{
public:
    explicit CapacitiveVoltageSourceT (FloatType farads, FloatType sampleRate = (FloatType) 48000)
        : capacitance (farads), fs (sampleRate)
    {
        calcImpedance();
    }

    void setVoltage (float volts) noexcept { Vs = volts; }

    void setCapacitance (FloatType farads)
    {
        if (farads == capacitance)
            return;
        capacitance = farads;
        propagateImpedanceChange();
    }

    void setSampleRate (FloatType sampleRate)
    {
        fs = sampleRate;
        propagateImpedanceChange();
    }

    void reset() noexcept { z = Vp = a = b = 0.0f; }

    void calcImpedance() override
    {
        R = (float) (FloatType (1) / (FloatType (2) * capacitance * fs));
        G = 1.0f / R;
    }

    void incident (float x) noexcept
    {
        a = x;
        z = x;
    }
    float reflected() noexcept
    {
        // The capacitor alone reflects its last incident wave; the source shifts
        // both waves by its voltage, so only its change since then enters.
        b = Vs + z - Vp;
        Vp = Vs;
        return b;
    }

private:
    FloatType capacitance;
    float z = 0.0f;
    float Vs = 0.0f;
    float Vp = 0.0f;
    FloatType fs;
};
} // namespace kvb::wdft
