#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
    interval, and so is the initial guess. Without it a step taken from the non-conducting
    region, where the local slope is small, can land volts beyond the root when G is small;
    the exponentials then overflow and the stage turns NaN on an ordinary 1 V input. An iterate inside the interval never
    overflows, and an iteration that converges without touching the bound is unchanged.
    The interval is also cut at exponents of +-80 (a bounded sinh/cosh), which only matters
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

    /** An upper bound of ln(1 + x) for x >= 0, at most 0.31 above it: with 1 + x = m 2^e,
        m in [1, 2), ln(1 + x) = e ln 2 + ln m <= e ln 2 + (m - 1). Bits only, no library call. */
    static inline float log1pUpperBound (float x) noexcept
    {
        const float a = 1.0f + x;
        if (! (a < 3.0e38f))
            return 88.8f;  // ln of the largest float: beyond any exponent the solvers use
        const auto bits = std::bit_cast<std::uint32_t> (a);
        const int e = (int) (bits >> 23) - 127;
        const float m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u);
        return (float) e * 0.6931472f + (m - 1.0f) + 1.0e-6f;
    }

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
            bound = std::min (bound, log1pUpperBound (2.0f * mag * (1.0f / Is)) / k);
        // Widen by a little more than float rounding of the bound, so the clamp never
        // moves an iterate that sits at the root.
        bound = bound * 1.001f + 1.0e-6f;
        constexpr float zeroSide = 1.0e-6f;
        Bracket b = R >= 0.0f ? Bracket { -zeroSide, bound } : Bracket { -bound, zeroSide };
        // Keep each side's exponent within +-maxExponent, so no exponential inside the loop
        // can overflow; only a current beyond Is e^80 (absurd input) reaches this limit.
        if (k1 > 0.0f)
            b.hi = std::min (b.hi, maxExponent / k1);
        if (k2 > 0.0f)
            b.lo = std::max (b.lo, -maxExponent / k2);
        return b;
    }

    /** Symmetric diode term; N Newton steps from the initial guess V. Returns the new V. */
    template <int N>
    static inline float solveSymmetric (float y, float V, float c, float G) noexcept
    {
        constexpr float k = 1.0f / VT;
        const auto b = bracket (y, c, G, k, k);
        const float Vlo = b.lo + Vd, Vhi = b.hi + Vd;
        V = std::clamp (V, Vlo, Vhi);  // also the guess, which may come from other slopes
        for (int i = 0; i < N; ++i)
        {
            const float v = V - Vd;
            const float u = v * (1.0f / VT);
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
        V = std::clamp (V, Vlo, Vhi);  // also the guess, which may come from other slopes
        for (int i = 0; i < N; ++i)
        {
            const float v = V - Vd;
            // Within the bracket k1 v <= 80 and k2 v >= -80; beyond those the other side's
            // exponential only underflows to 0 or overflows to inf, where 0.5 / Q is 0.
            const float P = 0.5f * std::exp (k1 * v);
            const float Q = std::exp (k2 * v);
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
