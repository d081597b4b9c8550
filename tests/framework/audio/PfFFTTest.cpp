/*
 * Checks the real FFT wrapper against a double-precision reference DFT over noise, an impulse and
 * a constant, at sizes that are multiples of 32 with factors 2, 3 and 5. Forward output is split
 * into real and imaginary arrays of n/2 + 1 bins. The inverse is checked both scaled by 1/n and
 * unscaled. Refused sizes must leave prepare without a plan and make forward and inverse write
 * nothing. A last test checks that the FFT front end keeps its buffers and allocates nothing when
 * re-prepared at the same size.
 */
#include <gtest/gtest.h>

#include "framework/audio/FftImpl.h"
#include "framework/audio/PfFFT.h"
#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Reference transform in double precision with O(n²) cost. A table of the n roots of unity is
// indexed by (i·k) mod n, kept as a running sum so no product can overflow: for n = 8 and k = 3
// the index runs 0, 3, 6, 1, 4, 7, 2, 5. Only bins 0..n/2 are produced, matching the real
// transform's output.
std::vector<std::complex<double>> naiveDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> w (n), X (n / 2 + 1);
    for (size_t i = 0; i < n; ++i)
        w[i] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) i / (double) n);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0, ki = 0; i < n; ++i, ki = ki + k >= n ? ki + k - n : ki + k)
            sum += (double) x[i] * w[ki];
        X[k] = sum;
    }
    return X;
}

enum class Signal
{
    noise,
    impulse,
    constant
};

// Seeding with n makes each size's noise repeatable. Noise lies in [-1, 1), the impulse is 1 at
// sample 0 only, and the constant is all ones.
std::vector<float> makeSignal (Signal s, int n)
{
    std::vector<float> x ((size_t) n, 0.0f);
    juce::Random r (n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = s == Signal::noise ? r.nextFloat() * 2.0f - 1.0f : s == Signal::constant ? 1.0f : (i == 0 ? 1.0f : 0.0f);
    return x;
}
} // namespace

TEST (PfFFT, ForwardMatchesANaiveDftAndTheInverseRestoresTheSignal)
{
    // Besides powers of two, the sizes hold factors 3 and 5: 96 = 3·32, 160 = 5·32, 12000 =
    // 375·32.
    for (int n : { 32, 96, 160, 480, 4096, 8192, 12000 })
    {
        cmn::PfFFT fft;
        fft.prepare (n);
        ASSERT_TRUE (fft.hasPlan()) << n;
        for (auto s : { Signal::noise, Signal::impulse, Signal::constant })
        {
            const auto x = makeSignal (s, n);
            // Both outputs are prefilled with 7, so any bin the transform fails to write shows up
            // as an error.
            std::vector<float> re ((size_t) n / 2 + 1, 7.0f), im ((size_t) n / 2 + 1, 7.0f);
            fft.forward (x.data(), re.data(), im.data());

            const auto ref = naiveDft (x);
            double errSq = 0, refSq = 0, worst = 0, largest = 0;
            for (size_t k = 0; k < ref.size(); ++k)
            {
                const double e = std::abs (std::complex<double> (re[k], im[k]) - ref[k]);
                errSq += e * e;
                refSq += std::norm (ref[k]);
                worst = std::max (worst, e);
                largest = std::max (largest, std::abs (ref[k]));
            }
            // The first check is relative RMS error over all bins; the second is the worst
            // single-bin error against the largest reference magnitude, which catches one bad bin
            // hidden inside a small total.
            EXPECT_LE (std::sqrt (errSq / refSq), 1e-6) << n << " signal " << (int) s;
            EXPECT_LE (worst, 1e-5 * largest) << n << " signal " << (int) s;
            // A real input's DC and Nyquist bins are purely real, and the transform must store
            // exact zeros in their imaginary parts.
            EXPECT_EQ (im[0], 0.0f);
            EXPECT_EQ (im[(size_t) n / 2], 0.0f);

            std::vector<float> back ((size_t) n), unscaled ((size_t) n);
            fft.inverse (re.data(), im.data(), back.data(), true);
            // Without scaling, the round trip multiplies every sample by n, so the tolerance below
            // is scaled by n too.
            fft.inverse (re.data(), im.data(), unscaled.data(), false);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (back[(size_t) i], x[(size_t) i], 2e-6f) << n << " sample " << i;
                ASSERT_NEAR (unscaled[(size_t) i], (float) n * x[(size_t) i], 2e-6f * (float) n) << n << " sample " << i;
            }
        }
    }
}

TEST (PfFFT, ImpulseAndConstantGiveExactSpectra)
{
    cmn::PfFFT fft;
    fft.prepare (4096);
    std::vector<float> re (2049), im (2049);

    // A unit impulse has a flat spectrum of 1 + 0i in every bin; a constant of 1 puts n = 4096 in
    // bin 0 and nothing elsewhere.
    fft.forward (makeSignal (Signal::impulse, 4096).data(), re.data(), im.data());
    for (size_t k = 0; k < re.size(); ++k)
    {
        ASSERT_NEAR (re[k], 1.0f, 1e-6f) << k;
        ASSERT_NEAR (im[k], 0.0f, 1e-6f) << k;
    }

    fft.forward (makeSignal (Signal::constant, 4096).data(), re.data(), im.data());
    EXPECT_NEAR (re[0], 4096.0f, 1e-3f);
    for (size_t k = 1; k < re.size(); ++k)
        ASSERT_NEAR (std::hypot (re[k], im[k]), 0.0f, 1e-3f) << k;
}

TEST (PfFFT, SizesOutsideThePlanAreRefusedAndLeaveTheOutputsAlone)
{
    // 48 is no multiple of 32; 1792 = 4 * 7 * 64 holds the prime 7.
    for (int n : { 48, 1792, 100, 4 * 7 * 64 })
    {
        EXPECT_FALSE (cmn::PfFFT::isSupportedSize (n)) << n;
        cmn::PfFFT fft;
        fft.prepare (n);
        EXPECT_FALSE (fft.hasPlan()) << n;
        // The input is prefilled with 1 and the outputs with 5, to show that an unplanned forward
        // or inverse writes nothing.
        std::vector<float> x ((size_t) n, 1.0f), re ((size_t) n, 5.0f), im ((size_t) n, 5.0f);
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), x.data(), true);
        EXPECT_EQ (re[0], 5.0f);
        EXPECT_EQ (x[0], 1.0f);
    }
    for (int n : { 32, 4096, 12000 })
        EXPECT_TRUE (cmn::PfFFT::isSupportedSize (n)) << n;
}

TEST (PfFFT, SameSizeKeepsBuffersAndForwardAllocatesNothing)
{
    cmn::FftImpl front;
    front.prepare (4096);
    EXPECT_EQ (front.getNumBins(), 2049);
    const float* re = front.getReal();
    const auto x = makeSignal (Signal::noise, 4096);
    std::vector<float> mags (2049);

    {
        // Allocations are counted only inside this scope, so re-preparing at the same size and
        // running forward and magnitudes must make none.
        allocation_counter::ScopedCount count;
        front.prepare (4096);
        front.forward (x.data());
        front.magnitudes (x.data(), mags.data());
        EXPECT_EQ (count.count(), 0u);
    }
    EXPECT_EQ (front.getReal(), re) << "an unchanged size keeps the vectors";
    EXPECT_GT (mags[0], 0.0f);

    cmn::PfFFT fft;
    // A size of 0 leaves no plan and reports size 0.
    fft.prepare (0);
    EXPECT_FALSE (fft.hasPlan());
    EXPECT_EQ (fft.getSize(), 0);
}
