#pragma once

#include "plugin_base/wdft/RootWDF.h"

#include <cmath>

namespace kvb::wdft
{
/** A pair of antiparallel diodes as the root of a tree, solved in closed form with
    the Wright omega function supplied by OmegaProvider::omega. The diode equation
    is solved against the port resistance of the element it terminates, which is
    therefore the element it is constructed with; it becomes that element's parent
    so that impedance changes below reach it. */
template <typename ChildType, typename OmegaProvider>
class DiodePairT final : public RootWDF
{
public:
    DiodePairT (ChildType& child, float saturationCurrent, float thermalVoltage)
        : next (child), Is (saturationCurrent), Vt (thermalVoltage)
    {
        next.connectToParent (this);
        calcImpedance();
    }

    void calcImpedance() override
    {
        twoVt = 2.0f * Vt;
        oneOverVt = 1.0f / Vt;
        RIs = next.R * Is;
        RIsOverVt = RIs * oneOverVt;
        logRIsOverVt = std::log (RIsOverVt);
    }

    void reset() noexcept { resetWaves(); }

    void incident (float x) noexcept { a = x; }
    float reflected() noexcept
    {
        const float s = (a > 0.0f) ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
        const float m = a * s * oneOverVt;
        b = a - twoVt * s * (OmegaProvider::omega (logRIsOverVt + m) - OmegaProvider::omega (logRIsOverVt - m));
        return b;
    }

    float getLogTerm() const noexcept { return logRIsOverVt; }

private:
    ChildType& next;
    float Is;
    float Vt;
    float twoVt = 0.0f;
    float oneOverVt = 0.0f;
    float RIs = 0.0f;
    float RIsOverVt = 0.0f;
    float logRIsOverVt = 0.0f;
};
} // namespace kvb::wdft
