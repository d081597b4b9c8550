/*
 * Residuals F(V) = A (y + Rf I) - V of the symmetric and asymmetric stage equations, with the
 * current summed in double so a solved V can be checked against zero.
 */
#include "pedalboard/blocks/MuffSolver.h"

namespace gsc
{

float MuffSolver::residualSymmetric (float y, float V, float c, float G) noexcept
{
    const double v = (double) V - Vd;
    const double I = Is * std::sinh (v / VT) + Gb * v + (G * v - c);
    return (float) (A * (y + Rf * I) - V);
}

float MuffSolver::residualAsymmetric (float y, float V, float c, float G, float k1, float k2) noexcept
{
    const double v = (double) V - Vd;
    const double I = Is * (0.5 * std::exp (k1 * v) - 0.5 * std::exp (-k2 * v)) + Gb * v + (G * v - c);
    return (float) (A * (y + Rf * I) - V);
}

} // namespace gsc
