#pragma once

#include <algorithm>
#include <cmath>

namespace gsc
{

/** Newton-Raphson solvers of the node equation of one transistor gain stage of the fuzz.

    The stage is an inverting amplifier of gain A whose feedback current through Rf is

        I(v) = Is * d(v) + Gb * v + (G * v - c),     v = V - Vd,

    with d the diode term (symmetric: sinh(v / VT); asymmetric: 0.5 e^(k1 v) - 0.5 e^(-k2 v)),
    Gb the 470 k bias resistor and G * v - c the trapezoidal companion of the stage
    capacitor. The output V solves F(V) = A * (y + Rf * I(V)) - V = 0 for the coupled input y.

    Because A < 0 and dI/dv > 0, F is strictly decreasing and has exactly one root, and that
    root lies in an interval computable before iterating: with Gs = Gb + G + 1 / (|A| Rf) and
    R = c - y / Rf + Vd / (A Rf), the root has the sign of R and |v| <= min(|R| / Gs,
    ln(1 + 2|R| / Is) / k) for the side's slope k. Each Newton iterate is kept inside that
    interval. Without it a step taken from the non-conducting region, where the local slope
    is small, can land volts beyond the root when G is small; the exponentials then overflow
    and the stage turns NaN on an ordinary 1 V input. An iterate inside the interval never
    overflows, and an iteration that converges without touching the bound is unchanged.
    The exponent is additionally bounded at +-80 (a bounded sinh/cosh), which only matters
    for inputs far beyond anything physical.

    Fixed iteration count, no branch on convergence: constant cost per sample. Real-time safe. */
class MuffSolver
{
public:
    static constexpr float Vd = 0.7f;              // V, junction offset
    static constexpr float VT = 0.02585f;          // V, thermal voltage
    static constexpr float Is = 5.04e-9f;          // A, saturation current of the diode term
    static constexpr float IsOverVT = 1.9497098e-7f;  // S
    static constexpr float Gb = 2.1276596e-6f;     // S, 470 kOhm bias resistor
    static constexpr float Rf = 100000.0f;         // Ohm, current-to-voltage feedback
    static constexpr float A = -66.666664f;        // stage gain
    static constexpr float maxExponent = 80.0f;    // e^80 ~ 5.5e34 keeps every product finite

    /** Interval that contains the root of the stage equation, in v = V - Vd. */
    struct Bracket
    {
        float lo, hi;
    };

    /** The root interval for input y, history c, conductance G and side slopes k1, k2 (1/V).
        A slope of 0 makes that side linear; only the resistive bound applies there. */
    static inline Bracket bracket (float y, float c, float G, float k1, float k2) noexcept
    {
        const float R = c - y * (1.0f / Rf) + Vd * (1.0f / (A * Rf));
        const float Gs = Gb + G + 1.0f / (-A * Rf);
        const float mag = std::abs (R);
        float bound = mag / Gs;
        const float k = R >= 0.0f ? k1 : k2;
        if (k > 0.0f)
            bound = std::min (bound, std::log1p (2.0f * mag / Is) / k);
        // Widen by a little more than float rounding of the bound, so the clamp never
        // moves an iterate that sits at the root.
        bound = bound * 1.001f + 1.0e-6f;
        constexpr float zeroSide = 1.0e-6f;
        return R >= 0.0f ? Bracket { -zeroSide, bound } : Bracket { -bound, zeroSide };
    }

    /** Symmetric diode term; N Newton steps from the initial guess V. Returns the new V. */
    template <int N>
    static inline float solveSymmetric (float y, float V, float c, float G) noexcept
    {
        constexpr float k = 1.0f / VT;
        const auto b = bracket (y, c, G, k, k);
        const float Vlo = b.lo + Vd, Vhi = b.hi + Vd;
        for (int i = 0; i < N; ++i)
        {
            const float v = V - Vd;
            const float u = std::clamp (v / VT, -maxExponent, maxExponent);
            const float E = std::exp (u);
            const float sh = 0.5f * E - 0.5f / E;
            const float ch = 0.5f * E + 0.5f / E;
            const float I = Is * sh + Gb * v + (G * v - c);
            const float dI = IsOverVT * ch + Gb + G;
            const float F = A * (y + Rf * I) - V;
            const float Fp = A * Rf * dI - 1.0f;
            V = std::clamp (V - F / Fp, Vlo, Vhi);
        }
        return V;
    }

    /** Asymmetric diode term with slopes k1 (positive side) and k2 (negative side). */
    template <int N>
    static inline float solveAsymmetric (float y, float V, float c, float G, float k1, float k2) noexcept
    {
        const auto b = bracket (y, c, G, k1, k2);
        const float Vlo = b.lo + Vd, Vhi = b.hi + Vd;
        for (int i = 0; i < N; ++i)
        {
            const float v = V - Vd;
            const float P = 0.5f * std::exp (std::min (k1 * v, maxExponent));
            const float Q = std::exp (std::clamp (k2 * v, -maxExponent, maxExponent));
            const float I = Is * (P - 0.5f / Q) + Gb * v + (G * v - c);
            const float dI = Is * (k1 * P + k2 * 0.5f / Q) + Gb + G;
            const float F = A * (y + Rf * I) - V;
            const float Fp = A * Rf * dI - 1.0f;
            V = std::clamp (V - F / Fp, Vlo, Vhi);
        }
        return V;
    }

    /** Residual F(V) of the symmetric equation, for checking convergence. */
    static float residualSymmetric (float y, float V, float c, float G) noexcept;
    /** Residual F(V) of the asymmetric equation. */
    static float residualAsymmetric (float y, float V, float c, float G, float k1, float k2) noexcept;
};

} // namespace gsc
