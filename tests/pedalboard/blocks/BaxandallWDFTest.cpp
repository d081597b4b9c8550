/*
 * Tests the bridge adaptor of BaxandallWDF. ImpedanceCalc::compute returns the up-port resistance
 * and fills a 6x6 scattering matrix, which is checked against fixed values and against a nodal
 * analysis of the same five-resistor bridge for random resistances. It also checks that a pot move
 * reaches the bridge at once and that the result depends only on the latest pot positions.
 */
#include "pedalboard/blocks/BaxandallWDF.h"

#include "NodalReference.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

using gsc::BaxandallWDF;

namespace
{
kgtest::NodalNetwork bridge (const double (&R)[5], double Rup)
{
    // Nodes: 1 In, 2 Out, 3 B; ports as (plus, minus).
    kgtest::NodalNetwork net;
    net.numNodes = 3;
    // Each port is (plus node, minus node, resistance) with node 0 as ground; the sixth port, from
    // In to ground with Rup, is the up port.
    net.ports = { { 2, 1, R[0] }, { 0, 2, R[1] }, { 2, 3, R[2] }, { 0, 3, R[3] }, { 3, 1, R[4] }, { 1, 0, Rup } };
    return net;
}
} // namespace

TEST (BaxandallWDF, BridgeMatrixMatchesCheckValues)
{
    kvb::wdft::ScatteringMatrix<6> S {};
    // With sections of 1k, 2k, 3k, 4k and 5k, the up port sees 53000/24, about 2208.333 ohms.
    const float Rup = BaxandallWDF::ImpedanceCalc::compute (1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, S);
    EXPECT_NEAR (Rup, 2208.333f, 1.0e-3f);
    const double upRow[6] = { -19.0 / 24.0, -17.0 / 24.0, 1.0 / 12.0, -7.0 / 24.0, -5.0 / 24.0, 0.0 };
    for (size_t j = 0; j < 6; ++j)
        EXPECT_NEAR (S[5][j], upRow[j], 1.0e-6) << j;
    // The up port's own entry is exactly zero, so the port reflects nothing back into itself.
    EXPECT_EQ (S[5][5], 0.0f);
}

TEST (BaxandallWDF, BridgeMatrixMatchesNodalAnalysis)
{
    juce::Random rng (5);
    for (int trial = 0; trial < 200; ++trial)
    {
        double R[5];
        for (auto& r : R)
            r = std::exp (std::log (500.0) + rng.nextDouble() * std::log (400.0));
        kvb::wdft::ScatteringMatrix<6> S {};
        const double Rup = BaxandallWDF::ImpedanceCalc::compute ((float) R[0], (float) R[1], (float) R[2], (float) R[3], (float) R[4], S);
        const auto net = bridge (R, Rup);
        // The tolerance is relative because compute works in float.
        EXPECT_NEAR (Rup, net.upResistance (5), 1.0e-5 * Rup);
        const auto ref = net.scattering();
        for (size_t i = 0; i < 6; ++i)
            for (size_t j = 0; j < 6; ++j)
                EXPECT_NEAR (S[i][j], ref[i][j], 2.0e-5) << "S[" << i << "][" << j << "]";
    }
}

// A pot move recomputes the bridge from the new sections at once.
TEST (BaxandallWDF, PotPositionsReachTheBridge)
{
    BaxandallWDF tree;
    tree.prepare (48000.0);
    // This is the resistance at the positions prepare leaves.
    const float before = tree.getUpPortResistance();
    tree.setPotPositions (0.9f, 0.9f);
    const float after = tree.getUpPortResistance();
    EXPECT_NE (before, after);

    BaxandallWDF fresh;
    fresh.prepare (48000.0);
    fresh.setPotPositions (0.2f, 0.7f);
    // Passing through another position first must land on the same value as setting 0.9, 0.9
    // directly.
    fresh.setPotPositions (0.9f, 0.9f);
    EXPECT_FLOAT_EQ (fresh.getUpPortResistance(), after);
}
