#include "MuffReference.h"
#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace
{
using gsc::MuffSolver;
constexpr float kSym = 1.0f / MuffSolver::VT;
constexpr float pi = 3.14159265f;

struct Drive
{
    float fs;
    float G;
    float k1, k2;
    bool symmetric;
    int N;
    float amplitude;
};

std::vector<float> sine (float fs, float hz, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * std::sin (2.0f * pi * hz * (float) i / fs);
    return x;
}

float solveGuarded (const Drive& d, float y, float V, float c)
{
    if (d.symmetric)
        return d.N == 8 ? MuffSolver::solveSymmetric<8> (y, V, c, d.G) : MuffSolver::solveSymmetric<4> (y, V, c, d.G);
    return d.N == 8 ? MuffSolver::solveAsymmetric<8> (y, V, c, d.G, d.k1, d.k2)
                    : MuffSolver::solveAsymmetric<4> (y, V, c, d.G, d.k1, d.k2);
}

float solveReference (const Drive& d, float y, float V, float c, int N)
{
    return d.symmetric ? muff_reference::solveSymmetric (y, V, c, d.G, N)
                       : muff_reference::solveAsymmetric (y, V, c, d.G, d.k1, d.k2, N);
}

/** Drives the production stage and, at every sample, solves the same state with the
    unprotected reference. Returns the largest difference over the samples on which the
    reference converged, and counts those on which it did not. */
struct Comparison
{
    float maxDiff = 0.0f;
    int unconverged = 0;
    int nonFinite = 0;
    float maxGuardedStep = 0.0f;  // how far one more Newton step would move the production result
};

Comparison compareWithReference (const Drive& d, const std::vector<float>& x)
{
    juce::ScopedNoDenormals noDenormals;
    gsc::MuffSection coupling;
    coupling.designCouplingHighPass (d.fs);
    float V = 0.0f, c = 0.0f;
    Comparison r;
    for (float in : x)
    {
        const float y = coupling.processSample (in);
        const float Vg = solveGuarded (d, y, V, c);
        const float Vr = solveReference (d, y, V, c, d.N);
        const float Vr1 = solveReference (d, y, Vr, c, 1);
        const float Vg1 = solveReference (d, y, Vg, c, 1);
        if (! std::isfinite (Vg))
            ++r.nonFinite;
        r.maxGuardedStep = std::max (r.maxGuardedStep, std::abs (Vg1 - Vg));
        if (std::isfinite (Vr) && std::abs (Vr1 - Vr) <= 1.0e-6f)
            r.maxDiff = std::max (r.maxDiff, std::abs (Vg - Vr));
        else
            ++r.unconverged;
        V = Vg;
        c = 2.0f * d.G * (V - MuffSolver::Vd) - c;
    }
    return r;
}

std::vector<Drive> ordinaryDrives()
{
    std::vector<Drive> drives;
    for (float fs : { 48000.0f, 192000.0f })
        for (int N : { 4, 8 })
            for (float amp : { 0.01f, 0.1f, 0.5f, 1.0f, 2.0f })
            {
                for (float C : { 270e-12f, 470e-12f, 670e-12f })
                    drives.push_back ({ fs, 2.0f * C * fs, kSym, kSym, true, N, amp });
                for (float C : { 235e-12f, 470e-12f, 940e-12f })
                    for (auto [k1, k2] : { std::pair { kSym, kSym }, { 0.0f, kSym }, { kSym, 0.0f }, { 2 * kSym, 0.5f * kSym } })
                        drives.push_back ({ fs, 2.0f * C * fs, k1, k2, false, N, amp });
            }
    return drives;
}
} // namespace

TEST (MuffSolver, ZeroStateResidualIsMinusJunctionOffset)
{
    EXPECT_FLOAT_EQ (MuffSolver::residualSymmetric (0.0f, MuffSolver::Vd, 0.0f, 1.0e-5f), -MuffSolver::Vd);
    EXPECT_FLOAT_EQ (MuffSolver::residualAsymmetric (0.0f, MuffSolver::Vd, 0.0f, 0.0f, kSym, kSym), -MuffSolver::Vd);
}

TEST (MuffSolver, EqualsUnprotectedIterationWhereverThatConverges)
{
    for (const auto& d : ordinaryDrives())
    {
        const auto r = compareWithReference (d, sine (d.fs, 1000.0f, d.amplitude, (int) d.fs / 50));
        SCOPED_TRACE (testing::Message() << "fs " << d.fs << " G " << d.G << " k1 " << d.k1 << " k2 " << d.k2
                                         << " sym " << d.symmetric << " N " << d.N << " amp " << d.amplitude
                                         << " unconverged " << r.unconverged << " step " << r.maxGuardedStep);
        EXPECT_EQ (r.nonFinite, 0);
        EXPECT_LE (r.maxDiff, 2.0e-6f);
    }
}

TEST (MuffSolver, SymmetricAndAsymmetricAgreeAtEqualSlopes)
{
    for (float y : { -1.0f, -0.1f, 0.0f, 0.02f, 0.3f, 2.0f })
        for (float G : { 0.0f, 2.6e-5f, 1.8e-4f })
        {
            const float a = MuffSolver::solveSymmetric<8> (y, MuffSolver::Vd, 0.0f, G);
            const float b = MuffSolver::solveAsymmetric<8> (y, MuffSolver::Vd, 0.0f, G, kSym, kSym);
            EXPECT_NEAR (a, b, 1.0e-5f) << "y " << y << " G " << G;
            EXPECT_NEAR (MuffSolver::residualSymmetric (y, a, 0.0f, G), 0.0f, 1.0e-3f);
        }
}

// With no capacitor the stage is memoryless. From the settled bias point the first sample
// that takes the junction into conduction is solved from the small slope of the
// non-conducting side: the plain Newton step lands volts beyond the root and the
// exponentials overflow (here on a 1 V square wave).
TEST (MuffSolver, SmallCapacitorConductanceStaysFiniteAndConverged)
{
    juce::ScopedNoDenormals noDenormals;
    struct Signal
    {
        float amplitude;
        bool square;
    };
    for (float fs : { 32000.0f, 48000.0f, 192000.0f })
        for (int N : { 4, 8 })
            for (auto sig : { Signal { 1.0f, true }, Signal { 0.5f, false }, Signal { 2.0f, false }, Signal { 10.0f, false } })
            {
                auto x = std::vector<float> (10000, 0.0f);
                auto s = sine (fs, 1000.0f, sig.amplitude, (int) fs / 50);
                if (sig.square)
                    for (auto& v : s)
                        v = v >= 0.0f ? sig.amplitude : -sig.amplitude;
                x.insert (x.end(), s.begin(), s.end());

                muff_reference::Stage reference (fs);
                gsc::MuffStage stage;
                stage.prepare (fs);
                gsc::MuffSection coupling;
                coupling.designCouplingHighPass (fs);
                bool referenceFailed = false;
                float worstStep = 0.0f;
                for (float in : x)
                {
                    referenceFailed |= ! std::isfinite (reference.step (in, 0.0f, kSym, kSym, false, N));
                    float out = in;
                    const float y = coupling.processSample (in);
                    const float c = stage.getHistory (0);
                    stage.processAsymmetric (0, &out, 1, 0.0f, kSym, kSym, N);
                    ASSERT_TRUE (std::isfinite (out));
                    // One more plain step from the result shows how far it is from the root.
                    worstStep = std::max (worstStep, std::abs (muff_reference::solveAsymmetric (y, out, c, 0.0f, kSym, kSym, 1) - out));
                }
                SCOPED_TRACE (testing::Message() << "fs " << fs << " N " << N << " amp " << sig.amplitude << " square " << sig.square);
                if (sig.square)
                {
                    EXPECT_TRUE (referenceFailed) << "the plain iteration is expected to overflow here";
                }
                EXPECT_LT (worstStep, N == 8 ? 1.0e-5f : 2.0e-3f);
            }
}

// Beyond e^88 the unprotected symmetric iteration swaps in sin/cos, which points the step
// anywhere; the bounded form keeps stepping towards the root.
TEST (MuffSolver, SymmetricStaysFiniteFarFromTheRoot)
{
    juce::ScopedNoDenormals noDenormals;
    for (float V0 : { -50.0f, -5.0f, 5.0f, 50.0f })
        for (float y : { -20.0f, -1.0f, 0.0f, 1.0f, 20.0f })
        {
            const float V = MuffSolver::solveSymmetric<8> (y, V0, 0.0f, 2.6e-5f);
            ASSERT_TRUE (std::isfinite (V));
            const auto b = MuffSolver::bracket (y, 0.0f, 2.6e-5f, kSym, kSym);
            EXPECT_GE (V - MuffSolver::Vd, b.lo);
            EXPECT_LE (V - MuffSolver::Vd, b.hi);
        }
}
