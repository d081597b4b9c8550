#include "pedalboard/blocks/MuffInverseTable.h"

#include <algorithm>
#include <cmath>

namespace gsc
{

MuffInverseTable::Root MuffInverseTable::solve (double x, const Coefficients& k, double start) noexcept
{
    // The same equation the float solver steps on, in double.
    const double half = k.diodeHalf, linear = k.linear, k1 = k.k1, k2 = k.k2;

    // p decreases through 0 with |p'| >= |linear|, and on the conducting side the diode term
    // alone bounds the root logarithmically.
    const double mag = std::abs (x);
    double bound = mag / -linear;
    const double kSide = x < 0.0 ? k1 : k2;
    if (kSide > 0.0)
        bound = std::min (bound, std::log1p (mag / -half) / kSide * 1.000001 + 1.0e-12);
    double lo = x > 0.0 ? -bound : 0.0, hi = x > 0.0 ? 0.0 : bound;

    // Newton steps kept inside the shrinking bracket, bisection when a step leaves it. From
    // a start continued from the last nodes two steps reach double precision.
    double v = std::clamp (start, lo, hi), dp = linear;
    for (int i = 0; i < 200; ++i)
    {
        const double e1 = std::exp (k1 * v), e2 = k1 == k2 ? 1.0 / e1 : std::exp (-k2 * v);
        const double f = half * (e1 - e2) + linear * v - x;
        dp = half * (k1 * e1 + k2 * e2) + linear;
        if (f > 0.0)
            lo = v;
        else
            hi = v;
        const double step = f / dp;
        double next = v - step;
        if (! (next >= lo && next <= hi))
            next = 0.5 * (lo + hi);
        // After a step this small the next would move v by less than 1e-15 V.
        const bool done = std::abs (next - v) <= 1.0e-9 * (1.0 + std::abs (v)) || hi - lo <= 1.0e-15 * (1.0 + std::abs (v));
        v = next;
        if (done)
            break;
    }
    return { v, 1.0 / dp };
}

void MuffInverseTable::build (const Coefficients& k) noexcept
{
    slopeAtZero = (float) (1.0 / (k.diodeHalf * ((double) k.k1 + k.k2) + k.linear));
    for (int side = 0; side < 2; ++side)
    {
        const double sign = side == 0 ? 1.0 : -1.0;
        Root left { 0.0, slopeAtZero };
        double leftX = 0.0, curvature = 0.0;
        for (int j = 0; j <= intervals; ++j)
        {
            const double x = sign * (double) std::bit_cast<float> (firstBits + (j << shift));
            // Continued from the last node along its tangent and the curvature between the
            // last two: a start within about 1e-6 V of the root.
            const double dx = x - leftX;
            const Root r = solve (x, k, left.v + dx * (left.slope + 0.5 * curvature * dx));
            curvature = j > 0 ? (r.slope - left.slope) / dx : 0.0;
            if (j > 0)
            {
                // Hermite cubic in t over [leftX, x].
                const double H = x - leftX;
                const double m0 = H * left.slope, m1 = H * r.slope, dv = r.v - left.v;
                auto& c = cubic[(size_t) (side * intervals + j - 1)];
                c[0] = (float) left.v;
                c[1] = (float) m0;
                c[2] = (float) (3.0 * dv - 2.0 * m0 - m1);
                c[3] = (float) (m0 + m1 - 2.0 * dv);
            }
            left = r;
            leftX = x;
        }
    }
    G = k.G;
    k1 = k.k1;
    k2 = k.k2;
    valid = true;
}

} // namespace gsc
