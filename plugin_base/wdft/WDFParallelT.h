/*
 * Joins two ports at one voltage as an adapted two-port node. reflected() pulls both ports' waves
 * up and keeps their difference. incident() must follow in the same sample, because it uses that
 * difference and the stored b to send each port its wave.
 */
#pragma once

#include "plugin_base/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Two-port parallel adaptor: its ports share one voltage. */
template <typename Port1Type, typename Port2Type>
class WDFParallelT final : public BaseWDF
{
public:
    WDFParallelT (Port1Type& p1, Port2Type& p2) : port1 (p1), port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        calcImpedance();
    }

    void calcImpedance() override
    {
        G = port1.G + port2.G;
        R = 1.0f / G;
        // Example: port conductances of 1 mS and 3 mS give G = 4 mS, R = 250 Ω and port1Reflect =
        // 0.25.
        port1Reflect = port1.G / G;
    }

    /** Clears the adaptor's own waves, not its ports'. */
    void reset() noexcept
    {
        resetWaves();
        bDiff = 0.0f;
    }

    float reflected() noexcept
    {
        const auto b1 = port1.reflected();
        const auto b2 = port2.reflected();
        bDiff = b2 - b1;
        b = b2 - port1Reflect * bDiff;
        return b;
    }

    void incident (float x) noexcept
    {
        const auto a2 = x + b - port2.b;
        port1.incident (a2 + bDiff);
        port2.incident (a2);
        a = x;
    }

private:
    Port1Type& port1;
    Port2Type& port2;
    float port1Reflect = 0.5f;
    float bDiff = 0.0f;
};
} // namespace kvb::wdft
