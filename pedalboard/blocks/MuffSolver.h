#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__)
 #define KG_MUFF_INLINE inline __attribute__ ((always_inline))
#else
 #define KG_MUFF_INLINE inline
#endif

namespace gsc
{

/** Newton-Raphson solver of the node equation of one transistor gain stage of the fuzz.

    The stage is an inverting amplifier of gain A whose feedback current through Rf is

        I(v) = Is * d(v) + Gb * v + (G * v - c),     v = V - Vd,

    with d the diode term 0.5 e^(k1 v) - 0.5 e^(-k2 v) (the symmetric stage has
    k1 = k2 = 1 / VT, which makes it sinh(v / VT)), Gb the 470 k bias resistor and G * v - c
    the trapezoidal companion of the stage capacitor. The output V solves
    F(V) = A * (y + Rf * I(V)) - V = 0 for the coupled input y. Written in v with the
    driving term D = y - Rf * c, that is

        f(v) = A Rf Is d(v) + (A Rf (Gb + G) - 1) v + A D - Vd = 0.

    Because A < 0 and d' > 0, f is strictly decreasing and has exactly one root, and that
    root lies in an interval computable before iterating: with Gs = Gb + G + 1 / (|A| Rf) and
    R = c - y / Rf + Vd / (A Rf), the root has the sign of R and |v| <= min(|R| / Gs,
    ln(1 + 2|R| / Is) / k) for the side's slope k. Every Newton iterate is kept inside that
    interval. Without it a step taken from the non-conducting region, where the local slope
    is small, can land volts beyond the root when G is small; the exponentials then overflow
    and the stage turns NaN on an ordinary 1 V input. The interval is also cut at exponents
    of +-80, so no exponential inside the loop can overflow.

    Cost: each solve starts from the caller's first guess (a tabulated inverse of the
    equation, or the previous solution moved along its slope) and stops at the first step
    that moves v by at most 'tolerance'; from the table that is the first step. The step count is capped at the stage's N (4 or 8), so
    no sample costs more than N steps. Several independent solves (stages, channels) run
    in lock step, so that their dependency chains overlap in the processor; a solve that
    has converged keeps its result while the others go on, so its result does not depend
    on the company it runs in. Real-time safe. */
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
    static constexpr float tolerance = 1.0e-5f;    // V: a step this small ends the solve

    /** An upper bound of ln(1 + x) for x >= 0, at most 0.31 above it: with 1 + x = m 2^e,
        m in [1, 2), ln(1 + x) = e ln 2 + ln m <= e ln 2 + (m - 1). Bits only, no library call. */
    static KG_MUFF_INLINE float log1pUpperBound (float x) noexcept
    {
        const float a = 1.0f + x;
        if (! (a < 3.0e38f))
            return 88.8f;  // ln of the largest float: beyond any exponent the solvers use
        const auto bits = std::bit_cast<std::uint32_t> (a);
        const int e = (int) (bits >> 23) - 127;
        const float m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u);
        return (float) e * 0.6931472f + (m - 1.0f) + 1.0e-6f;
    }

    /** The terms of the equation that depend only on the conductance G and the side slopes
        k1, k2 (1/V): computed once per block, or per sample while a control glides. A slope
        of 0 makes that side linear. */
    struct Coefficients
    {
        float k1 = 1.0f / VT, k2 = 1.0f / VT;
        float G = 0.0f;
        float diodeHalf = 0.5f * A * Rf * Is;  // f = diodeHalf (e1 - e2) + linear v + A D - Vd
        float linear = A * Rf * Gb - 1.0f;
        float invGs = 0.0f;                    // 1 / (Gb + G + 1 / (|A| Rf))
        float invK1 = 0.0f, invK2 = 0.0f;      // 0 for a linear side
        float vMin = -1.0e30f, vMax = 1.0e30f;  // exponent caps in v

        static inline Coefficients make (float G, float k1, float k2) noexcept
        {
            Coefficients k;
            k.k1 = k1;
            k.k2 = k2;
            k.G = G;
            k.linear = A * Rf * (Gb + G) - 1.0f;
            k.invGs = 1.0f / (Gb + G + 1.0f / (-A * Rf));
            k.invK1 = k1 > 0.0f ? 1.0f / k1 : 0.0f;
            k.invK2 = k2 > 0.0f ? 1.0f / k2 : 0.0f;
            if (k1 > 0.0f)
                k.vMax = maxExponent * k.invK1;
            if (k2 > 0.0f)
                k.vMin = -maxExponent * k.invK2;
            return k;
        }

        static inline Coefficients symmetric (float G) noexcept { return make (G, 1.0f / VT, 1.0f / VT); }
    };

    /** Interval that contains the root of the stage equation, in v = V - Vd. */
    struct Bracket
    {
        float lo, hi;
    };

    /** The root interval for input y and history c. */
    static KG_MUFF_INLINE Bracket bracket (float y, float c, const Coefficients& k) noexcept
    {
        const float R = c - y * (1.0f / Rf) + Vd * (1.0f / (A * Rf));
        const float mag = std::abs (R);
        float bound = mag * k.invGs;
        const float invK = R >= 0.0f ? k.invK1 : k.invK2;
        if (invK > 0.0f)
            bound = std::min (bound, log1pUpperBound (2.0f * mag * (1.0f / Is)) * invK);
        // Widen by a little more than float rounding of the bound, so the clamp never
        // moves an iterate that sits at the root.
        bound = bound * 1.001f + 1.0e-6f;
        constexpr float zeroSide = 1.0e-6f;
        Bracket b = R >= 0.0f ? Bracket { -zeroSide, bound } : Bracket { -bound, zeroSide };
        b.hi = std::min (b.hi, k.vMax);
        b.lo = std::max (b.lo, k.vMin);
        return b;
    }

    /** One solve: set up from the coupled input y, the capacitor history c and a first
        guess; after solve(), v is the root (in V - Vd) and slope is dv/dD there. */
    struct Lane
    {
        float v = 0.0f;       // the unknown, V - Vd
        float offset = 0.0f;  // A D - Vd
        Bracket range { -1.0e30f, 1.0e30f };
        float derivative = -1.0f;  // f'(v) of the last step taken, times scale
        float scale = 1.0f;
        bool done = false;

        /** Prepares a solve. guess is the first iterate (V - Vd), replaced by fallback
            when it is not a number. */
        KG_MUFF_INLINE void begin (float y, float c, float guess, float fallback, const Coefficients& k) noexcept
        {
            offset = A * (y - Rf * c) - Vd;
            range = bracket (y, c, k);
            // The guess is kept on the root's side of 0 and within the resistive bound,
            // both cheap to know: a prediction carried across 0 by a jump of the input
            // would start in the flat, non-conducting region and take every step of the
            // cap. The logarithmic bound applies from the first step on.
            const float R = c - y * (1.0f / Rf) + Vd * (1.0f / (A * Rf));
            const float reach = std::abs (R) * k.invGs * 1.001f + 1.0e-6f;
            const float lo = R >= 0.0f ? -1.0e-6f : -reach, hi = R >= 0.0f ? reach : 1.0e-6f;
            v = std::clamp (guess == guess ? guess : fallback, std::max (lo, k.vMin), std::min (hi, k.vMax));
            done = false;
        }

        /** A lane that takes no part: it counts as converged and keeps its value. */
        inline void skip() noexcept { done = true; }

        /** dv/dD at the solution, for predicting the next one. */
        float slope() const noexcept { return -A * scale / derivative; }
    };

    /** Newton steps on every lane together until each has converged (a step of at most
        'tolerance') or N steps are done. Returns the number of steps. */
    template <int N, int L>
    static inline int solve (Lane (&lanes)[L], const Coefficients& k) noexcept
    {
        // With equal slopes e^(-k v) is the reciprocal of e^(k v): one exponential and one
        // division per step.
        return k.k1 == k.k2 ? iterate<N, L, true> (lanes, k) : iterate<N, L, false> (lanes, k);
    }

    /** Solves one equation from guess with at most N steps; returns V (not v). */
    template <int N>
    static inline float solveOnce (float y, float guessV, float c, const Coefficients& k, int* steps = nullptr) noexcept
    {
        Lane lane[1];
        lane[0].begin (y, c, guessV - Vd, guessV - Vd, k);
        const int n = solve<N> (lane, k);
        if (steps != nullptr)
            *steps = n;
        return lane[0].v + Vd;
    }

    /** Residual F(V) of the symmetric equation, for checking convergence. */
    static float residualSymmetric (float y, float V, float c, float G) noexcept;
    /** Residual F(V) of the asymmetric equation. */
    static float residualAsymmetric (float y, float V, float c, float G, float k1, float k2) noexcept;

private:
    template <int N, int L, bool equalSlopes>
    static inline int iterate (Lane (&lanes)[L], const Coefficients& k) noexcept
    {
        const float k1 = k.k1, k2 = k.k2;
        const float a1 = k.diodeHalf * k1, a2 = k.diodeHalf * k2;
        int steps = 0;
        while (steps < N)
        {
            ++steps;
            bool all = true;
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l)
            {
                auto& lane = lanes[l];
                const float v = lane.v;
                float num, den, scale;
                if constexpr (equalSlopes)
                {
                    // f and f' both times E = e^(-k |v|) <= 1: e^(k v) and e^(-k v) become 1
                    // and E^2 on one side, so one exponential and one division make the step,
                    // and nothing overflows. Inside the bracket k |v| <= 80, so E stays normal.
                    const float E = std::exp (-k1 * std::abs (v));
                    const float EE = E * E;
                    num = k.diodeHalf * std::copysign (1.0f - EE, v) + (k.linear * v + lane.offset) * E;
                    den = a1 * (1.0f + EE) + k.linear * E;
                    scale = E;
                }
                else
                {
                    // Inside the bracket k1 v <= 80 and k2 v >= -80; beyond those the other
                    // side's exponential only underflows to 0.
                    const float e1 = std::exp (k1 * v);
                    const float e2 = std::exp (-k2 * v);
                    num = k.diodeHalf * (e1 - e2) + k.linear * v + lane.offset;
                    den = a1 * e1 + a2 * e2 + k.linear;
                    scale = 1.0f;
                }
                const float next = std::clamp (v - num / den, lane.range.lo, lane.range.hi);
                const bool active = ! lane.done;
                lane.v = active ? next : v;
                lane.derivative = active ? den : lane.derivative;
                lane.scale = active ? scale : lane.scale;
                lane.done = lane.done || std::abs (next - v) <= tolerance;
                all = all && lane.done;
            }
            if (all)
                break;
        }
        return steps;
    }
};

} // namespace gsc
