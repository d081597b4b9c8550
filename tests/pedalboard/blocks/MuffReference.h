#pragma once

#include "pedalboard/blocks/MuffSection.h"
#include "pedalboard/blocks/MuffSolver.h"

#include <cmath>
#include <vector>

// The stage equation iterated exactly as written, with no protection at all: the symmetric
// form falls back to sin/cos when e^u overflows and the asymmetric form has no guard. The
// tests compare the production solvers against it wherever it converges.
namespace muff_reference
{
using S = gsc::MuffSolver;

inline float solveSymmetric (float y, float V, float c, float G, int N)
{
    for (int i = 0; i < N; ++i)
    {
        const float v = V - S::Vd;
        const float u = v / S::VT;
        const float E = std::exp (u);
        float sh, ch;
        if (std::isfinite (E) && E != 0.0f)
        {
            sh = 0.5f * E - 0.5f / E;
            ch = 0.5f * E + 0.5f / E;
        }
        else
        {
            sh = std::sin (u);
            ch = std::cos (u);
        }
        const float I = S::Is * sh + S::Gb * v + (G * v - c);
        const float dI = S::IsOverVT * ch + S::Gb + G;
        const float F = S::A * (y + S::Rf * I) - V;
        const float Fp = S::A * S::Rf * dI - 1.0f;
        V = V - F / Fp;
    }
    return V;
}

inline float solveAsymmetric (float y, float V, float c, float G, float k1, float k2, int N)
{
    for (int i = 0; i < N; ++i)
    {
        const float v = V - S::Vd;
        const float P = 0.5f * std::exp (k1 * v);
        const float Q = std::exp (k2 * v);
        const float I = S::Is * (P - 0.5f / Q) + S::Gb * v + (G * v - c);
        const float dI = S::Is * (k1 * P + k2 * 0.5f / Q) + S::Gb + G;
        const float F = S::A * (y + S::Rf * I) - V;
        const float Fp = S::A * S::Rf * dI - 1.0f;
        V = V - F / Fp;
    }
    return V;
}

/** One stage channel driven by the unprotected solvers. */
struct Stage
{
    gsc::MuffSection coupling;
    float V = 0.0f, c = 0.0f;

    explicit Stage (float fs) { coupling.designCouplingHighPass (fs); }

    float step (float x, float G, float k1, float k2, bool symmetric, int N, float* yOut = nullptr)
    {
        const float y = coupling.processSample (x);
        if (yOut != nullptr)
            *yOut = y;
        V = symmetric ? solveSymmetric (y, V, c, G, N) : solveAsymmetric (y, V, c, G, k1, k2, N);
        c = 2.0f * G * (V - S::Vd) - c;
        return V;
    }
};
} // namespace muff_reference
