#include "DspMeasure.h"
#include "MuffReference.h"
#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using gsc::MuffSolver;
using gsc::MuffStage;
constexpr float kSym = 1.0f / MuffSolver::VT;
constexpr float pi = 3.14159265f;

/** The stage equation solved in double precision to full convergence: bisection down to
    the resolution of a double, then Newton steps. Returns V. */
double converged (float y, float c, float G, float k1, float k2)
{
    using S = MuffSolver;
    const double A = S::A, Rf = S::Rf, Is = S::Is, Vd = S::Vd;
    const double lin = A * Rf * (S::Gb + (double) G) - 1.0;
    const double off = A * ((double) y - Rf * c) - Vd;
    const auto f = [&] (double v) { return A * Rf * Is * 0.5 * (std::exp (k1 * v) - std::exp (-k2 * v)) + lin * v + off; };
    const auto fp = [&] (double v) { return A * Rf * Is * 0.5 * (k1 * std::exp (k1 * v) + k2 * std::exp (-k2 * v)) + lin; };
    // f decreases; its root lies within |R| / Gs of 0 on the side of R.
    const double R = c - y / Rf + Vd / (A * Rf);
    const double bound = std::abs (R) / (S::Gb + G + 1.0 / (-A * Rf)) * 1.01 + 1.0e-9;
    double lo = R >= 0 ? 0.0 : -bound, hi = R >= 0 ? bound : 0.0;
    for (int i = 0; i < 64; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (f (mid) > 0 ? lo : hi) = mid;
    }
    double v = 0.5 * (lo + hi);
    for (int i = 0; i < 3; ++i)
        v -= f (v) / fp (v);
    return v + Vd;
}

struct Circuit
{
    const char* name;
    float C;          // stage capacitor, F (0: none)
    float k1, k2;     // side slopes; symmetric when both are 1 / VT
};

struct Input
{
    const char* name;
    std::function<float (int, float)> sample;  // sample index, rate
    bool jumps;  // moves by volts per sample
};

const Circuit circuits[] = {
    { "drive 470p", 470e-12f, kSym, kSym },
    { "drive 270p", 270e-12f, kSym, kSym },
    { "no capacitor", 0.0f, kSym, kSym },
    { "clip 940p", 940e-12f, kSym, kSym },
    { "positive side linear", 470e-12f, 0.0f, kSym },
    { "negative side linear", 470e-12f, kSym, 0.0f },
    { "both sides linear", 470e-12f, 0.0f, 0.0f },
    { "steep and soft", 235e-12f, 2.0f * kSym, 0.5f * kSym },
};

const Input inputs[] = {
    { "silence", [] (int, float) { return 0.0f; }, false },
    { "10 mV 1 kHz", [] (int i, float fs) { return 0.01f * std::sin (2.0f * pi * 1000.0f * (float) i / fs); }, false },
    { "1 V 1 kHz", [] (int i, float fs) { return std::sin (2.0f * pi * 1000.0f * (float) i / fs); }, true },
    { "10 V 100 Hz", [] (int i, float fs) { return 10.0f * std::sin (2.0f * pi * 100.0f * (float) i / fs); }, true },
    { "10 V 7 kHz", [] (int i, float fs) { return 10.0f * std::sin (2.0f * pi * 7000.0f * (float) i / fs); }, true },
    { "+-10 V steps", [] (int i, float fs) { return ((int) ((float) i / (0.005f * fs)) % 2 == 0) ? 10.0f : -10.0f; }, true },
    { "full-scale noise", [] (int i, float) { return juce::Random ((juce::int64) i * 7919).nextFloat() * 2.0f - 1.0f; }, true },
};
} // namespace

TEST (MuffSolver, ZeroStateResidualIsMinusJunctionOffset)
{
    EXPECT_FLOAT_EQ (MuffSolver::residualSymmetric (0.0f, MuffSolver::Vd, 0.0f, 1.0e-5f), -MuffSolver::Vd);
    EXPECT_FLOAT_EQ (MuffSolver::residualAsymmetric (0.0f, MuffSolver::Vd, 0.0f, 0.0f, kSym, kSym), -MuffSolver::Vd);
}

// Every circuit under every input, through one to four stages in series at the two step
// caps: each sample's solution is compared with the equation solved to full convergence
// from the same input and history. The first guess comes from the inverse table (controls
// at rest) or from the stage's prediction (controls gliding), and the solve ends at the
// first step below the tolerance; neither may cost accuracy, and no sample may take more
// steps than the cap.
TEST (MuffSolver, StagesMatchFullyConvergedSolutions)
{
    juce::ScopedNoDenormals noDenormals;
    for (bool tabled : { true, false })
        for (float fs : { 48000.0f, 192000.0f })
            for (const auto& circuit : circuits)
                for (const auto& input : inputs)
                    for (int N : { 4, 8 })
                        for (int numStages : { 1, 2, 3, 4 })
                        {
                            const bool symmetric = circuit.k1 == kSym && circuit.k2 == kSym;
                            if (numStages > 1 && ! symmetric)
                                continue;  // only the drive cascades stages, all symmetric
                            const float G = 2.0f * circuit.C * fs;
                            const float k1 = circuit.k1, k2 = circuit.k2;
                            MuffStage::StepCount count;
                            MuffStage::Controls controls;
                            controls.G = &G;
                            controls.k1 = symmetric ? nullptr : &k1;
                            controls.k2 = symmetric ? nullptr : &k2;
                            controls.count = &count;
                            gsc::MuffInverseTable table;
                            if (tabled)
                            {
                                table.build (controls.at (0));
                                controls.inverse = &table;
                            }

                            MuffStage stages[4];
                            gsc::MuffSection coupling[4];
                            for (int s = 0; s < numStages; ++s)
                            {
                                stages[s].prepare (fs);
                                coupling[s].designCouplingHighPass (fs);
                            }
                            // Settled at the bias point first, as the blocks' warm-up leaves them.
                            const int settle = (int) (0.05f * fs);
                            for (int i = 0; i < settle; ++i)
                            {
                                float x = 0.0f;
                                for (int s = 0; s < numStages; ++s)
                                {
                                    coupling[s].processSample (x);
                                    stages[s].process (0, &x, 1, controls, N);
                                }
                            }
                            count = {};
                            double worst = 0, peak = 0;
                            int nonFinite = 0, worstAt = 0;
                            const int n = (int) (0.02f * fs);
                            for (int i = 0; i < n; ++i)
                            {
                                float x = input.sample (i, fs);
                                for (int s = 0; s < numStages; ++s)
                                {
                                    const float y = coupling[s].processSample (x);
                                    const double reference = converged (y, stages[s].getHistory (0), G, k1, k2);
                                    stages[s].process (0, &x, 1, controls, N);
                                    nonFinite += std::isfinite (x) ? 0 : 1;
                                    if (std::abs (x - reference) > worst)
                                    {
                                        worst = std::abs (x - reference);
                                        worstAt = i;
                                    }
                                    peak = std::max (peak, std::abs (reference - MuffSolver::Vd));
                                }
                            }
                            SCOPED_TRACE (testing::Message() << circuit.name << ", " << input.name << ", " << fs << " Hz, N "
                                                             << N << ", " << numStages << " stages, "
                                                             << (tabled ? "tabled" : "predicted") << "; mean steps "
                                                             << (double) count.steps / (double) (n * numStages)
                                                             << ", worst at " << worstAt);
                            EXPECT_EQ (nonFinite, 0);
                            // From the table every solve converges within the cap. A prediction
                            // cannot always be followed by four steps when the input jumps by
                            // volts within a sample (the fixed four steps from the last solution
                            // did no better); eight can.
                            EXPECT_LE (worst, (! tabled && N == 4 && input.jumps ? 1.0e-3 : 1.0e-4) * peak);
                            EXPECT_LE (count.most, N);
                        }
}

TEST (MuffSolver, SolvesTheEquationFromTheJunctionOffset)
{
    for (float y : { -1.0f, -0.1f, 0.0f, 0.02f, 0.3f, 2.0f })
        for (float G : { 0.0f, 2.6e-5f, 1.8e-4f })
        {
            int steps = 0;
            const float V = MuffSolver::solveOnce<8> (y, MuffSolver::Vd, 0.0f, MuffSolver::Coefficients::symmetric (G), &steps);
            EXPECT_NEAR (V, converged (y, 0.0f, G, kSym, kSym), 1.0e-5) << "y " << y << " G " << G;
            EXPECT_NEAR (MuffSolver::residualSymmetric (y, V, 0.0f, G), 0.0f, 1.0e-3f);
            EXPECT_LE (steps, 8);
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
    const float k = kSym;
    const float G = 0.0f;
    MuffStage::Controls controls;
    controls.G = &G;
    controls.k1 = &k;
    controls.k2 = &k;
    for (float fs : { 32000.0f, 48000.0f, 192000.0f })
        for (int N : { 4, 8 })
            for (auto sig : { Signal { 1.0f, true }, Signal { 0.5f, false }, Signal { 2.0f, false }, Signal { 10.0f, false } })
            {
                auto x = std::vector<float> (10000, 0.0f);
                auto s = kgtest::sine (sig.amplitude, 1000.0, fs, (int) fs / 50);
                if (sig.square)
                    for (auto& v : s)
                        v = v >= 0.0f ? sig.amplitude : -sig.amplitude;
                x.insert (x.end(), s.begin(), s.end());

                muff_reference::Stage reference (fs);
                MuffStage stage;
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
                    stage.process (0, &out, 1, controls, N);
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
TEST (MuffSolver, StaysFiniteFarFromTheRoot)
{
    juce::ScopedNoDenormals noDenormals;
    const auto k = MuffSolver::Coefficients::symmetric (2.6e-5f);
    for (float V0 : { -50.0f, -5.0f, 5.0f, 50.0f })
        for (float y : { -20.0f, -1.0f, 0.0f, 1.0f, 20.0f })
        {
            const float V = MuffSolver::solveOnce<8> (y, V0, 0.0f, k);
            ASSERT_TRUE (std::isfinite (V));
            const auto b = MuffSolver::bracket (y, 0.0f, k);
            EXPECT_GE (V - MuffSolver::Vd, b.lo);
            EXPECT_LE (V - MuffSolver::Vd, b.hi);
        }
}
