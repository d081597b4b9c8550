/*
 * Models a capacitor as one adapted leaf port of a wave digital tree. The port resistance comes
 * from the capacitance and the sample rate. Each sample the parent calls reflected() and then
 * incident(), so the wave stored by incident() comes back out one sample later.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Capacitor, discretised with the trapezoidal rule: R = T / (2 C) and the
    reflected wave is the previous sample's incident wave. */
template <typename FloatType = float>
class CapacitorT final : public BaseWDF
{
public:
    explicit CapacitorT (FloatType farads, FloatType sampleRate = (FloatType) 48000)
        : capacitance (farads), fs (sampleRate)
    {
        calcImpedance();
    }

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

    void reset() noexcept { z = a = b = 0.0f; }

    void calcImpedance() override
    {
        // Example: 1 µF at 48 kHz gives R = 1 / (2 · 1e-6 · 48000) ≈ 10.4 ohm; a zero capacitance
        // or rate makes R infinite.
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
        b = z;
        return b;
    }

private:
    FloatType capacitance;
    float z = 0.0f;
    FloatType fs;
};
} // namespace kvb::wdft
