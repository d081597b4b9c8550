#include "plugin_base/wdft/CapacitorT.h"
#include "plugin_base/wdft/CapacitiveVoltageSourceT.h"
#include "plugin_base/wdft/DiodePairT.h"
#include "plugin_base/wdft/FastMath.h"
#include "plugin_base/wdft/IdealVoltageSourceT.h"
#include "plugin_base/wdft/ResistiveCapacitiveVoltageSourceT.h"
#include "plugin_base/wdft/ResistiveVoltageSourceT.h"
#include "plugin_base/wdft/ResistorCapacitorParallelT.h"
#include "plugin_base/wdft/ResistorCapacitorSeriesT.h"
#include "plugin_base/wdft/ResistorT.h"
#include "plugin_base/wdft/RtypeAdaptor.h"
#include "plugin_base/wdft/WDFParallelT.h"
#include "plugin_base/wdft/WDFSeriesT.h"

#include "DspMeasure.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>

using namespace kvb::wdft;

namespace
{
using cplx = std::complex<double>;

/** Steady-state gain of a unit sine through a per-sample function. */
double sineGain (const std::function<float (float)>& process, double freq, double fs)
{
    const int settle = (int) (fs * 0.2);
    const int n = (int) (fs * 0.05);
    const auto x = kgtest::sine (1.0, freq, fs, settle + n);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = process (x[i]);
    return kgtest::fitAmplitudes (y.data() + settle, n, fs, { freq })[0];
}

/** Impedance of a capacitor under the bilinear transform at frequency f. */
cplx bilinearCapImpedance (double C, double f, double fs)
{
    const double warped = 2.0 * fs * std::tan (std::numbers::pi * f / fs);
    return 1.0 / cplx (0.0, warped * C);
}

struct CountingParent final : BaseWDF
{
    int calls = 0;
    void calcImpedance() override { ++calls; }
};
} // namespace

TEST (WdfElements, OnePortBasics)
{
    ResistorT<float> r { 1000.0f };
    r.incident (0.8f);
    EXPECT_EQ (r.reflected(), 0.0f);
    EXPECT_FLOAT_EQ (r.voltage(), 0.4f);

    CapacitorT<float> c { 470.0e-9f, 48000.0f };
    EXPECT_NEAR (c.R, 22.16312f, 1.0e-4f);
    c.incident (0.3f);
    EXPECT_FLOAT_EQ (c.reflected(), 0.3f);
    c.incident (-0.7f);
    EXPECT_FLOAT_EQ (c.reflected(), -0.7f);

    ResistorT<float> r1 { 2000.0f }, r2 { 2000.0f };
    WDFParallelT<ResistorT<float>, ResistorT<float>> par { r1, r2 };
    EXPECT_FLOAT_EQ (par.R, 1000.0f);
    WDFSeriesT<ResistorT<float>, ResistorT<float>> ser { r1, r2 };
    EXPECT_FLOAT_EQ (ser.R, 4000.0f);
}

TEST (WdfElements, SetterRecomputesOnlyOnChangeAndUpToTheRoot)
{
    ResistorT<float> r1 { 1000.0f }, r2 { 3000.0f };
    WDFSeriesT<ResistorT<float>, ResistorT<float>> ser { r1, r2 };
    CountingParent root;
    ser.connectToParent (&root);

    r1.setResistance (1000.0f);
    EXPECT_EQ (root.calls, 0);
    EXPECT_FLOAT_EQ (ser.R, 4000.0f);

    r1.setResistance (2000.0f);
    EXPECT_EQ (root.calls, 1);
    EXPECT_FLOAT_EQ (ser.R, 5000.0f);

    ser.dontPropagate = true;
    r2.setResistance (1000.0f);
    EXPECT_EQ (root.calls, 1);
    EXPECT_FLOAT_EQ (ser.R, 5000.0f);
}

// A source drives a 1k load through each reactive one-port; the load voltage must
// follow the bilinear-transformed circuit, at every rate.
TEST (WdfElements, ReactiveOnePortsMatchTheirBilinearCircuits)
{
    constexpr double Rl = 1000.0, Rv = 2200.0, C = 100.0e-9;
    for (double fs : { 32000.0, 48000.0, 96000.0, 192000.0 })
    {
        for (double f : { 100.0, 723.0, 3000.0, 10000.0 })
        {
            const cplx Zc = bilinearCapImpedance (C, f, fs);
            const cplx seriesRC = Rv + Zc;
            const cplx parallelRC = Rv * Zc / (Rv + Zc);
            SCOPED_TRACE (testing::Message() << "fs " << fs << " f " << f);

            {
                ResistorT<float> load { (float) Rl };
                ResistorCapacitorSeriesT<float> rc { (float) Rv, (float) C, (float) fs };
                WDFSeriesT<ResistorT<float>, ResistorCapacitorSeriesT<float>> ser { load, rc };
                IdealVoltageSourceT<decltype (ser)> src { ser };
                const double g = sineGain ([&] (float x) {
                    src.setVoltage (x);
                    src.incident (ser.reflected());
                    ser.incident (src.reflected());
                    return load.voltage();
                }, f, fs);
                EXPECT_NEAR (g, std::abs (Rl / (Rl + seriesRC)), 2.0e-4);
            }
            {
                ResistorT<float> load { (float) Rl };
                ResistiveCapacitiveVoltageSourceT<float> rc { (float) Rv, (float) C, (float) fs };
                rc.setVoltage (0.0f);
                WDFSeriesT<ResistorT<float>, ResistiveCapacitiveVoltageSourceT<float>> ser { load, rc };
                IdealVoltageSourceT<decltype (ser)> src { ser };
                const double g = sineGain ([&] (float x) {
                    src.setVoltage (x);
                    src.incident (ser.reflected());
                    ser.incident (src.reflected());
                    return load.voltage();
                }, f, fs);
                EXPECT_NEAR (g, std::abs (Rl / (Rl + seriesRC)), 2.0e-4);
            }
            {
                ResistorT<float> load { (float) Rl };
                ResistorCapacitorParallelT<float> rc { (float) Rv, (float) C, (float) fs };
                WDFSeriesT<ResistorT<float>, ResistorCapacitorParallelT<float>> ser { load, rc };
                IdealVoltageSourceT<decltype (ser)> src { ser };
                const double g = sineGain ([&] (float x) {
                    src.setVoltage (x);
                    src.incident (ser.reflected());
                    ser.incident (src.reflected());
                    return load.voltage();
                }, f, fs);
                EXPECT_NEAR (g, std::abs (Rl / (Rl + parallelRC)), 2.0e-4);
            }
            {
                // Coupling capacitor driven by the signal, loaded by 1k.
                CapacitiveVoltageSourceT<float> cs { (float) C, (float) fs };
                ResistorT<float> load { (float) Rl };
                WDFParallelT<CapacitiveVoltageSourceT<float>, ResistorT<float>> par { cs, load };
                const double g = sineGain ([&] (float x) {
                    cs.setVoltage (x);
                    par.reflected();
                    par.incident (par.b); // open circuit above the node
                    return load.voltage();
                }, f, fs);
                EXPECT_NEAR (g, std::abs (Rl / (Rl + Zc)), 2.0e-4);
            }
        }
    }
}

// A DC source in series with R and C charges the capacitor with time constant
// (Rv + Rl) C and leaves no current once charged.
TEST (WdfElements, ResistiveCapacitiveSourceChargesWithItsTimeConstant)
{
    constexpr double Rl = 1000.0, Rv = 9000.0, C = 1.0e-6, fs = 48000.0;
    ResistorT<float> load { (float) Rl };
    ResistiveCapacitiveVoltageSourceT<float> rc { (float) Rv, (float) C, (float) fs };
    rc.setVoltage (4.5f);
    WDFSeriesT<ResistorT<float>, ResistiveCapacitiveVoltageSourceT<float>> ser { load, rc };
    IdealVoltageSourceT<decltype (ser)> src { ser };
    const double tau = (Rv + Rl) * C;
    const int n = (int) std::round (tau * fs);
    float v0 = 0.0f, vTau = 0.0f;
    for (int i = 0; i <= 20 * n; ++i)
    {
        src.incident (ser.reflected());
        ser.incident (src.reflected());
        if (i == 0)
            v0 = load.voltage();
        if (i == n)
            vTau = load.voltage();
    }
    EXPECT_NEAR (std::abs (v0), 4.5 * Rl / (Rl + Rv), 0.01);
    EXPECT_NEAR (vTau / v0, std::exp (-1.0), 0.002);
    // A float state at 4.5 V resolves the settled current to about 1e-8 A.
    EXPECT_NEAR (load.voltage(), 0.0f, 3.0e-5f);
}

namespace
{
/** An R-type calculator for a plain series connection of two ports, so that an
    R-type tree can be compared with the same tree built from the series adaptor. */
struct SeriesAsRtype
{
    template <typename Adaptor>
    static float calcImpedance (Adaptor& node)
    {
        const float R1 = node.template getPortImpedance<0>();
        const float R2 = node.template getPortImpedance<1>();
        const float Ru = R1 + R2;
        // Series: b_k = a_k - 2 R_k / (R1 + R2 + Ru) * (a_up + a1 + a2); index 0 is up.
        const float Rs[3] = { Ru, R1, R2 };
        const float den = Ru + R1 + R2;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                node.S[(size_t) i][(size_t) j] = (i == j ? 1.0f : 0.0f) - 2.0f * Rs[i] / den;
        return Ru;
    }
};
} // namespace

// The R-type must scatter its up-port wave from the waves of the same sample: a
// tree with it behaves exactly like the tree with the equivalent series adaptor.
TEST (WdfElements, RtypeAdaptorIsDelayFree)
{
    constexpr float fs = 48000.0f;
    ResistorT<float> loadA { 1000.0f }, loadB { 1000.0f };
    CapacitorT<float> capA { 1.0e-6f, fs }, capB { 1.0e-6f, fs };

    WDFSeriesT<ResistorT<float>, CapacitorT<float>> plain { loadA, capA };
    IdealVoltageSourceT<decltype (plain)> srcA { plain };
    RtypeAdaptor<0, SeriesAsRtype, ResistorT<float>, CapacitorT<float>> rtype { loadB, capB };
    IdealVoltageSourceT<decltype (rtype)> srcB { rtype };
    EXPECT_FLOAT_EQ (rtype.R, plain.R);
    EXPECT_EQ (rtype.S[0][0], 0.0f);

    juce::Random rng (7);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = i < 1000 ? std::sin (2.0f * 3.14159265f * 20000.0f * (float) i / fs) : rng.nextFloat() * 2.0f - 1.0f;
        srcA.setVoltage (x);
        srcA.incident (plain.reflected());
        plain.incident (srcA.reflected());
        srcB.setVoltage (x);
        srcB.incident (rtype.reflected());
        rtype.incident (srcB.reflected());
        ASSERT_NEAR (loadB.voltage(), loadA.voltage(), 1.0e-5f) << "sample " << i;
    }
}

TEST (WdfElements, FastApproximations)
{
    for (float x = 1.0e-6f; x < 1.0e6f; x *= 1.37f)
        EXPECT_NEAR (fastLog (x), std::log (x), 5.0e-3f) << x;
    for (float x = -80.0f; x < 80.0f; x += 0.37f)
        EXPECT_NEAR (fastExp (x) / std::exp (x), 1.0f, 1.0e-3f) << x;

    // Below the first breakpoint the guess is 0 and the Newton step leaves exp (x).
    EXPECT_NEAR (fastOmega (-4.0f), std::exp (-4.0f), 2.0e-5f);
    EXPECT_NEAR (fastOmega (-30.0f), std::exp (-30.0f), 1.0e-15f);

    // Against the omega function solved to convergence: a few percent at worst
    // around the breakpoints, under one percent for large arguments.
    const auto exactOmega = [] (double x) {
        double w = x > -1.0 ? std::max (1.0, x - std::log (std::max (x, 1.0))) : std::exp (x);
        for (int i = 0; i < 60; ++i)
            w -= (w + std::log (w) - x) / (1.0 + 1.0 / w);
        return w;
    };
    for (float x = -40.0f; x < 200.0f; x += 0.1f)
    {
        const double exact = exactOmega (x);
        EXPECT_NEAR (fastOmega (x) / exact, 1.0, x < 8.0f ? 0.04 : 0.008) << x;
    }
    EXPECT_NEAR (fastOmega (500.0f), 500.0f - std::log (500.0f), 0.05f);

    // Out-of-range exponents stay inside the float range instead of wrapping.
    EXPECT_TRUE (std::isfinite (fastExp (1.0e6f)));
    EXPECT_GT (fastExp (-1.0e6f), 0.0f);
    EXPECT_TRUE (std::isfinite (fastExp (std::numeric_limits<float>::quiet_NaN())));
}

// The diode pair's reflected wave puts the port on the diodes' curve,
// i = 2 Is sinh (v / Vt), for the resistance of the port it terminates.
TEST (WdfElements, DiodePairSolvesItsPortsCurve)
{
    struct Omega { static float omega (float x) noexcept { return fastOmega (x); } };
    constexpr float Is = 5.241436e-10f, Vt = 0.07877217f;
    for (float ohms : { 22.0f, 4700.0f, 120000.0f })
    {
        ResistorT<float> port { ohms };
        DiodePairT<ResistorT<float>, Omega> diodes { port, Is, Vt };
        EXPECT_NEAR (diodes.getLogTerm(), std::log (ohms * Is / Vt), 1.0e-5f);

        diodes.incident (0.0f);
        EXPECT_EQ (diodes.reflected(), 0.0f);

        for (float a : { -30.0f, -4.0f, -1.0f, -0.3f, 0.05f, 0.4f, 1.5f, 6.0f, 40.0f })
        {
            diodes.incident (a);
            const float b = diodes.reflected();
            const double v = 0.5 * (a + b);
            // Exact port solution: a = v + R * 2 Is sinh (v / Vt), by bisection.
            double lo = -std::abs (a), hi = std::abs (a);
            for (int it = 0; it < 200; ++it)
            {
                const double mid = 0.5 * (lo + hi);
                (mid + ohms * 2.0 * Is * std::sinh (mid / Vt) > a ? hi : lo) = mid;
            }
            // One Newton step and the split into single diodes leave a few millivolts.
            EXPECT_NEAR (v, 0.5 * (lo + hi), 5.0e-3) << "R " << ohms << " a " << a;
        }

        // Changing the port resistance reaches the diodes.
        port.setResistance (2.0f * ohms);
        EXPECT_NEAR (diodes.getLogTerm(), std::log (2.0f * ohms * Is / Vt), 1.0e-5f);
    }
}
