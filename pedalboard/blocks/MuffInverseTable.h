#pragma once

#include "pedalboard/blocks/MuffSolver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace gsc
{

/** The root of the stage equation (MuffSolver) as a tabulated function of its driving term,
    for one set of coefficients: the first guess of a solve whose input jumped, while the
    circuit's controls hold still.

    Written as p(v) = -offset with p(v) = diodeHalf (e^(k1 v) - e^(-k2 v)) + linear v, the
    root is v = g(x) for x = -offset, where g is the inverse of the strictly decreasing p.
    g is tabulated on |x| from 2^-8 to 2^16 with 16 nodes per octave, each side of 0 on its
    own; a node's index is read from the bits of |x|, so the lookup needs no logarithm and no
    search. Between nodes g is a cubic Hermite polynomial through the exact values and
    slopes, a few nanovolts from the root across the table: the Newton step that follows
    moves the voltage by less than the solver's tolerance, so a solve takes one step even
    when the input jumps by volts. Below the table g is its tangent at 0 (within 1e-7 V
    there); above it (|x| of 65536 is 20 times what a 10 V input with the stage's largest
    history gives) the guess stops at the last node and the bracketed steps go on.

    build solves the equation at every node in double precision, two Newton steps from a
    start continued from the last nodes: tens of microseconds, no allocation, so a block may
    rebuild its table on the audio thread when its controls come to rest. guess is real-time safe. */
class MuffInverseTable
{
public:
    static constexpr int nodesPerOctave = 16;
    static constexpr int octaves = 24;
    static constexpr int intervals = nodesPerOctave * octaves;
    static constexpr int firstOctave = -8;  // |x| = 2^-8 at the first node

    using Coefficients = MuffSolver::Coefficients;

    /** Tabulates g for these coefficients. */
    void build (const Coefficients& k) noexcept;

    /** Whether the table was built for exactly these coefficients. */
    bool isFor (const Coefficients& k) const noexcept
    {
        return valid && k.G == G && k.k1 == k1 && k.k2 == k2;
    }

    bool isValid() const noexcept { return valid; }
    void invalidate() noexcept { valid = false; }

    /** The first guess of v = V - Vd for the solve with this offset (A D - Vd). */
    KG_MUFF_INLINE float guess (float offset) const noexcept
    {
        const float x = -offset;
        const auto bits = std::bit_cast<std::int32_t> (std::abs (x));
        const std::int32_t rel = std::clamp (bits - firstBits, 0, lastRel);
        const int index = (int) (rel >> shift) + (x < 0.0f ? intervals : 0);
        const float t = (float) (rel & mask) * (1.0f / (float) (1 << shift));
        const auto& c = cubic[(size_t) index];
        const float tabled = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
        return bits < firstBits ? x * slopeAtZero : tabled;
    }

    /** The root for x = -offset solved in double to full convergence, and dv/dx there: what
        the nodes hold. Public for tests. */
    struct Root
    {
        double v, slope;
    };
    static Root solve (double x, const Coefficients& k, double start) noexcept;

private:
    static constexpr int shift = 23 - 4;  // 2^4 nodes per octave from the mantissa's top bits
    static_assert ((1 << (23 - shift)) == nodesPerOctave);
    static constexpr std::int32_t mask = (1 << shift) - 1;
    static constexpr std::int32_t firstBits = (127 + firstOctave) << 23;
    static constexpr std::int32_t lastRel = (intervals << shift) - 1;

    // Per interval the cubic in t = (|x| - |x_j|) / (|x_j+1| - |x_j|): positive x first,
    // then negative x.
    alignas (64) std::array<std::array<float, 4>, 2 * intervals> cubic {};
    float slopeAtZero = 0.0f;
    float G = 0.0f, k1 = 0.0f, k2 = 0.0f;
    bool valid = false;
};

} // namespace gsc
