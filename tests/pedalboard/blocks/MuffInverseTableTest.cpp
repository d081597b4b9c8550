#include "pedalboard/blocks/MuffInverseTable.h"
#include "pedalboard/blocks/MuffStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace
{
using gsc::MuffInverseTable;
using gsc::MuffSolver;
constexpr float kSym = 1.0f / MuffSolver::VT;

/** The root of p(v) = x by bisection alone, in double: nothing shared with the table's solve. */
double bisected (double x, const MuffSolver::Coefficients& k)
{
    const auto p = [&] (double v) {
        return (double) k.diodeHalf * (std::exp ((double) k.k1 * v) - std::exp (-(double) k.k2 * v)) + (double) k.linear * v;
    };
    double lo = -1.0e6, hi = 1.0e6;  // p decreases: p(lo) > x > p(hi) for every x below
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (p (mid) > x ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

struct Set
{
    const char* name;
    float G, k1, k2;
};

const Set sets[] = {
    { "no capacitor", 0.0f, kSym, kSym },
    { "470 pF at 48 kHz", 4.512e-5f, kSym, kSym },
    { "670 pF at 192 kHz", 2.5728e-4f, kSym, kSym },
    { "steep and soft", 2.256e-5f, 2.0f * kSym, 0.5f * kSym },
    { "positive side linear", 4.512e-5f, 0.0f, kSym },
    { "negative side linear", 4.512e-5f, kSym, 0.0f },
    { "both sides linear", 4.512e-5f, 0.0f, 0.0f },
    { "barely bent", 4.512e-5f, 0.01f * kSym, 0.02f * kSym },
};
} // namespace

// The guess is what the first Newton step starts from: across the whole range of driving
// terms, below the table, on both sides, between and on nodes, it must sit within the solver's tolerance of
// the true root (relative to roots beyond 1 V), so one step ends the solve.
TEST (MuffInverseTable, GuessesTheRootEverywhere)
{
    for (const auto& set : sets)
    {
        const auto k = MuffSolver::Coefficients::make (set.G, set.k1, set.k2);
        MuffInverseTable table;
        table.build (k);
        ASSERT_TRUE (table.isFor (k));
        double worst = 0.0, worstX = 0.0, worstV = 0.0;
        for (double e = -24.0; e <= 16.0; e += 0.0137)
            for (double sign : { -1.0, 1.0 })
            {
                const double x = sign * std::exp2 (e);
                const float offset = (float) -x;
                const double root = bisected (-(double) offset, k);
                // Relative beyond 1 V: roots of tens of volts (a linear side) take a step more.
                const double error = std::abs ((double) table.guess (offset) - root) / std::max (1.0, std::abs (root));
                if (error > worst)
                {
                    worst = error;
                    worstX = x;
                    worstV = root;
                }
            }
        EXPECT_LT (worst, MuffSolver::tolerance) << set.name << ", worst at x = " << worstX << ", v = " << worstV;
        EXPECT_EQ (table.guess (0.0f), 0.0f) << set.name;
    }
}

// Beyond the table (no real input gets there) and for a driving term that is not a number
// the guess stays finite, so the bracketed steps still find the root from it.
TEST (MuffInverseTable, GuessBeyondTheTableIsFinite)
{
    MuffInverseTable table;
    table.build (MuffSolver::Coefficients::symmetric (4.512e-5f));
    for (float offset : { 1.0e9f, -1.0e9f, 3.0e38f, -3.0e38f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (std::isfinite (table.guess (offset))) << offset;
    EXPECT_LT (table.guess (-1.0e9f), 0.0f);
    EXPECT_GT (table.guess (1.0e9f), 0.0f);
}

// A table left from other settings (a control that moved) must not steer the solves: the
// stage then predicts its guesses as if it had no table.
TEST (MuffInverseTable, StageIgnoresATableForOtherCoefficients)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr float fs = 48000.0f;
    const float G = 4.512e-5f, other = 2.256e-5f;
    MuffInverseTable stale;
    stale.build (MuffSolver::Coefficients::symmetric (other));

    std::vector<float> with (2000), without;
    for (size_t i = 0; i < with.size(); ++i)
        with[i] = 5.0f * std::sin (0.05f * (float) i) + (i % 200 < 100 ? 3.0f : -3.0f);
    without = with;

    gsc::MuffStage a, b;
    a.prepare (fs);
    b.prepare (fs);
    gsc::MuffStage::Controls controls;
    controls.G = &G;
    a.process (0, without.data(), (int) without.size(), controls, 4);
    controls.inverse = &stale;
    b.process (0, with.data(), (int) with.size(), controls, 4);
    EXPECT_EQ (with, without);
}
