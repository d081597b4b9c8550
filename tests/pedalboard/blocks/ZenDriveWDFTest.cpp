/*
 * Checks the ZenDriveWDF channel tree on its own, with no block gains or DC blocker. It checks the
 * op-amp scattering matrix against fixed values and against a double-precision nodal solution, and
 * checks the diode term against the loop resistance. It also compares gain and harmonics with the
 * same spice tables as the block, and tests rate independence and hostile input. settledTree
 * prepares a tree, sets its targets and runs silence through it so ramps and bias settle; the
 * measuring helpers then process sines in place and fit harmonic amplitudes.
 */
#include "pedalboard/blocks/ZenDriveWDF.h"

#include "DspMeasure.h"
#include "NodalReference.h"
#include "support/CsvTable.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iostream>
#include <memory>

using gsc::ZenDriveWDF;

namespace
{
// (10^g − 1) / 9 with a floor of 0.001: g = 0 gives 0.001, g = 0.5 about 0.240, and g = 1 gives 1.
float gainTaper (double gain) { return (float) std::max (0.001, (std::pow (10.0, gain) - 1.0) / 9.0); }

/** A channel tree at the given rate and settings, ramps finished and the bias settled. */
std::unique_ptr<ZenDriveWDF> settledTree (double fs, double gain, double voice, double settleSeconds = 0.2)
{
    auto tree = std::make_unique<ZenDriveWDF>();
    tree->prepare (fs);
    // Voice is passed inverted, as 1 − voice.
    tree->setTargets (gainTaper (gain), (float) (1.0 - voice));
    // The default 0.2 s of silence is 38400 samples at 192 kHz.
    std::vector<float> silence ((size_t) (fs * settleSeconds), 0.0f);
    tree->processBlock (silence.data(), (int) silence.size());
    return tree;
}

/** Amplitudes of harmonics 1..9 of a 1 kHz sine of the given circuit amplitude. */
std::vector<double> harmonics (ZenDriveWDF& tree, double amplitude, double fs)
{
    const int settle = (int) (fs * 0.03), measure = (int) (fs * 0.02);
    auto x = kgtest::sine (amplitude, 1000.0, fs, settle + measure);
    tree.processBlock (x.data(), (int) x.size());
    return kgtest::fitAmplitudes (x.data() + settle, measure, fs,
                                  { 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 7000.0, 8000.0, 9000.0 });
}

double smallSignalGainDb (ZenDriveWDF& tree, double freq, double fs)
{
    // The 1 mV goes straight into the circuit; there is no input halving to allow for here.
    constexpr double amplitude = 1.0e-3;
    const int settle = (int) (fs * 0.05), measure = (int) (fs * std::max (0.02, 10.0 / freq));
    auto x = kgtest::sine (amplitude, freq, fs, settle + measure);
    tree.processBlock (x.data(), (int) x.size());
    return kgtest::toDb (kgtest::fitAmplitudes (x.data() + settle, measure, fs, { freq })[0] / amplitude);
}

kgtest::NodalNetwork opAmpNetwork (double Ra, double Rb, double Rc, double Rup)
{
    // Nodes: 1 P, 2 N, 3 O, 4 X.
    kgtest::NodalNetwork net;
    net.numNodes = 4;
    net.resistors = { { 1, 2, 1.0e9 }, { 4, 3, -0.1 } };
    net.sources = { { 4, 100.0, 1, 2 } };
    // Port 0 joins O and N through Rup, and ports 1 to 3 join P, N and O to ground through Ra, Rb
    // and Rc; upResistance(0) and the matrix rows follow this order.
    net.ports = { { 3, 2, Rup }, { 1, 0, Ra }, { 2, 0, Rb }, { 3, 0, Rc } };
    return net;
}
} // namespace

TEST (ZenDriveWDF, OpAmpMatrixMatchesCheckValues)
{
    ZenDriveWDF tree;
    tree.prepare (48000.0);
    tree.setTargets (gainTaper (0.5), 0.5f);
    std::vector<float> silence (2000, 0.0f);
    tree.processBlock (silence.data(), (int) silence.size());

    // The tree is at gain 0.5 and voice 0.5 after 2000 samples of silence at 48 kHz.
    EXPECT_NEAR (tree.getOpAmpPortResistance(), 616517.0f, 1.0f);
    const double expected[4][4] = { { 0.0, 99.99939, -100.9994, -1.0e-7 },
                                    { -2.194265e-10, 1.0, 2.216194e-8, -2.194265e-17 },
                                    { -0.009900991, 0.9901053, -6.26633e-6, -9.900992e-10 },
                                    { 0.990099, 100.9895, -99.9994, -1.0 } };
    const auto& S = tree.getScatteringMatrix();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR (S[(size_t) i][(size_t) j], expected[i][j], 2.0e-5 * std::abs (expected[i][j]) + 1.0e-6)
                << "S[" << i << "][" << j << "]";
    // The entry must be exactly zero, not just close: port 0 is the adapted port, so it reflects
    // nothing.
    EXPECT_EQ (S[0][0], 0.0f);
}

// The single-precision closed form against a double-precision nodal solution over
// the resistances the tree can present at any rate and setting.
TEST (ZenDriveWDF, OpAmpMatrixMatchesNodalAnalysis)
{
    juce::Random rng (11);
    for (int trial = 0; trial < 200; ++trial)
    {
        // Ra is log-uniform from 2 Ω to 20 kΩ (2 · 10^(4u)) and Rb from 1 kΩ to 20 kΩ (1000 ·
        // 20^u); Rc stays at 1 MΩ.
        const double Ra = std::exp (std::log (2.0) + rng.nextDouble() * std::log (1.0e4));
        const double Rb = std::exp (std::log (1.0e3) + rng.nextDouble() * std::log (20.0));
        const double Rc = 1.0e6;
        kvb::wdft::ScatteringMatrix<4> S {};
        // compute fills S and returns the up-port resistance, which is then checked against the
        // nodal solution.
        const double Rup = gsc::ZenDriveWDF::ImpedanceCalc::compute ((float) Ra, (float) Rb, (float) Rc, S);
        const auto net = opAmpNetwork (Ra, Rb, Rc, Rup);
        EXPECT_NEAR (Rup, net.upResistance (0), 1.0e-5 * Rup);
        const auto ref = net.scattering();
        for (size_t i = 0; i < 4; ++i)
        {
            // Entries span many orders of magnitude, from about 1e-17 to 100, so each row's
            // tolerance scales with its largest reference entry.
            double rowScale = 0.0;
            for (size_t j = 0; j < 4; ++j)
                rowScale = std::max (rowScale, std::abs (ref[i][j]));
            for (size_t j = 0; j < 4; ++j)
                if (! (i == 0 && j == 0))
                    EXPECT_NEAR (S[i][j], ref[i][j], 1.0e-5 * rowScale) << "Ra " << Ra << " Rb " << Rb << " S[" << i << "][" << j << "]";
        }
        EXPECT_NEAR (ref[0][0], 0.0, 1.0e-5);
    }
}

// The diodes close the feedback loop, so their equation is solved against the
// loop's port resistance; that follows the gain control and the rate.
TEST (ZenDriveWDF, DiodesSolveAgainstTheLoopResistance)
{
    for (double fs : { 44100.0, 192000.0 })
        for (double gain : { 0.0, 0.5, 1.0 })
        {
            // Only 0.05 s of settling is used, which is enough for the loop resistance to be read.
            auto tree = settledTree (fs, gain, 0.5, 0.05);
            const double expected = std::log (tree->getLoopResistance() * ZenDriveWDF::diodeIs / ZenDriveWDF::diodeVt);
            EXPECT_NEAR (tree->getDiodeLogTerm(), expected, 1.0e-4) << fs << " " << gain;
        }
}

TEST (ZenDriveWDF, SmallSignalGainMatchesSpice)
{
    juce::ScopedNoDenormals noDenormals;
    const auto table = kgtest::readNumericCsv ("spice/zendrive_ac.csv");
    ASSERT_FALSE (table.empty());
    constexpr double fs = 192000.0;
    double worstLow = 0.0, worst10k = 0.0;
    std::unique_ptr<ZenDriveWDF> tree;
    double gain = -1.0, voice = -1.0;
    for (const auto& row : table)
    {
        // gain and voice start at −1, so the first row always builds a tree; later rows rebuild
        // only when the setting changes.
        if (row[0] != gain || row[1] != voice)
        {
            gain = row[0];
            voice = row[1];
            tree = settledTree (fs, gain, voice);
        }
        const double freq = row[2], db = smallSignalGainDb (*tree, freq, fs);
        // The table's dB is compared directly, since the tree has no block frame around it.
        const double err = std::abs (db - row[3]);
        (freq > 3000.0 ? worst10k : worstLow) = std::max (freq > 3000.0 ? worst10k : worstLow, err);
        EXPECT_NEAR (db, row[3], freq > 3000.0 ? 0.5 : 0.2) << "gain " << gain << " voice " << voice << " f " << freq;
    }
    std::cout << "[ZenDriveWDF] small signal vs spice at 192 kHz: worst " << worstLow << " dB to 3 kHz, "
              << worst10k << " dB at 10 kHz\n";
}

TEST (ZenDriveWDF, HarmonicsMatchSpice)
{
    juce::ScopedNoDenormals noDenormals;
    const auto table = kgtest::readNumericCsv ("spice/zendrive_harmonics.csv");
    ASSERT_FALSE (table.empty());
    constexpr double fs = 192000.0;
    double worstH1 = 0.0, worstThd = 0.0, worstRatio = 0.0;
    std::unique_ptr<ZenDriveWDF> tree;
    double gain = -1.0, voice = -1.0;
    for (const auto& row : table)
    {
        if (row[0] != gain || row[1] != voice)
        {
            gain = row[0];
            voice = row[1];
            tree = settledTree (fs, gain, voice);
        }
        const double amp = row[2];
        // The tree is driven with half the table's amplitude.
        const auto h = harmonics (*tree, amp / 2.0, fs);
        double sum = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
            sum += h[k] * h[k];
        const double thd = 100.0 * std::sqrt (sum) / h[0];
        SCOPED_TRACE (testing::Message() << "gain " << gain << " voice " << voice << " amp " << amp);

        const double h1Err = std::abs (kgtest::toDb (h[0] / row[3]));
        worstH1 = std::max (worstH1, h1Err);
        worstThd = std::max (worstThd, std::abs (thd - row[7]));
        EXPECT_LT (h1Err, 0.25);
        EXPECT_NEAR (thd, row[7], 1.0);
        // Harmonics below -80 dBc are at the simulators' noise floor.
        const std::pair<size_t, double> refs[] = { { 1, row[4] }, { 2, row[5] }, { 4, row[6] } };
        for (auto [k, ref] : refs)
        {
            if (ref < 1.0e-4 * row[3])
                continue;
            const double ratio = h[k] / ref;
            worstRatio = std::max (worstRatio, std::abs (ratio - 1.0));
            EXPECT_NEAR (ratio, 1.0, 0.1) << "harmonic " << k + 1;
        }
    }
    std::cout << "[ZenDriveWDF] harmonics vs spice at 192 kHz: fundamental " << worstH1 << " dB, THD "
              << worstThd << " points, harmonic ratio " << 100.0 * worstRatio << " %\n";
}

// Apart from frequency warping, the rate must not change the sound: the same
// small-signal gain at 1 kHz and no resonance towards half the rate.
TEST (ZenDriveWDF, ResponseDoesNotDependOnTheRate)
{
    juce::ScopedNoDenormals noDenormals;
    for (double gain : { 0.0, 0.5, 1.0 })
    {
        double reference = 0.0;
        for (double fs : { 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            auto tree = settledTree (fs, gain, 0.5);
            const double at1k = smallSignalGainDb (*tree, 1000.0, fs);
            // 48 kHz comes first in the loop, so reference holds its value before any other rate
            // is compared.
            if (fs == 48000.0)
                reference = at1k;
            EXPECT_NEAR (at1k, reference, 0.05) << "gain " << gain << " fs " << fs;
            const double nearNyquist = smallSignalGainDb (*tree, 0.45 * fs, fs);
            EXPECT_LT (nearNyquist, at1k + 1.0) << "gain " << gain << " fs " << fs;
        }
    }
}

TEST (ZenDriveWDF, HostileInputStaysFiniteAndBounded)
{
    juce::ScopedNoDenormals noDenormals;
    juce::Random rng (3);
    for (double fs : { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        // Gain and voice are both at 1, and the tree is settled for 0.1 s. The same tree then runs
        // every scenario in turn, so each one starts from the state the one before left.
        auto tree = settledTree (fs, 1.0, 1.0, 0.1);
        // Each scenario is 50 ms long: 1600 samples at 32 kHz, 19200 at 384 kHz.
        const int n = (int) (fs * 0.05);
        std::vector<float> x ((size_t) n);
        const auto check = [&] (const char* what) {
            for (float y : x)
            {
                ASSERT_TRUE (std::isfinite (y)) << what << " at " << fs;
                ASSERT_LT (std::abs (y), 30.0f) << what << " at " << fs;
            }
        };
        x = kgtest::sine (10.0, 100.0, fs, n);
        tree->processBlock (x.data(), n);
        check ("10 V sine");
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = i < n / 2 ? 5.0f : -5.0f;
        tree->processBlock (x.data(), n);
        check ("DC steps");
        for (auto& v : x)
            v = rng.nextFloat() * 2.0f - 1.0f;
        tree->processBlock (x.data(), n);
        check ("noise");
        // 1e-39 is below the smallest normal float, about 1.18e-38, so every input sample is
        // denormal.
        for (auto& v : x)
            v = 1.0e-39f;
        tree->processBlock (x.data(), n);
        check ("denormals");
        // New random targets arrive every 16 samples, and each sub-block is rendered after its
        // change; the last sub-block may be shorter than 16.
        for (int i = 0; i < n; i += 16)
        {
            tree->setTargets (gainTaper (rng.nextDouble()), rng.nextFloat());
            for (int k = i; k < std::min (n, i + 16); ++k)
                x[(size_t) k] = std::sin ((float) k * 0.05f);
            tree->processBlock (x.data() + i, std::min (16, n - i));
        }
        check ("controls swept");
    }
}
