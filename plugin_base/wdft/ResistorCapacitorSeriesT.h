/*
 * Models a resistor in series with a capacitor as one adapted leaf port. calcImpedance sets R and
 * the state gain k from the resistance, capacitance and period. incident() advances the state z,
 * and reflected() returns its negation, so each sample's reflected wave depends only on earlier
 * incident waves.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** A resistor in series with a capacitor as one adapted port:
    R = Rv + T / (2 C); the state carries the capacitor's trapezoidal history. */
template <typename FloatType = float>
class ResistorCapacitorSeriesT final : public BaseWDF
{
public:
    ResistorCapacitorSeriesT (FloatType ohms, FloatType farads, FloatType sampleRate = (FloatType) 48000)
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
        const auto twoC = FloatType (2) * capacitance;
        R = (float) (period / twoC + resistance);
        G = 1.0f / R;
        // Example: 1 kΩ and 1 µF at 48 kHz give T ≈ 20.83 µs, so R ≈ 10.4 + 1000 ≈ 1010 Ω and k =
        // 20.83 / (2000 + 20.83) ≈ 0.0103.
        k = (float) (period / (twoC * resistance + period));
    }

    void incident (float x) noexcept
    {
        a = x;
        // z moves towards -x by the fraction k. With zero resistance k = 1, so b = x next sample,
        // the plain capacitor's one-sample echo.
        z -= (x + z) * k;
    }
    float reflected() noexcept
    {
        b = -z;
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
