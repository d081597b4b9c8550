/*
 * Computes real forward and inverse FFTs of size N by packing even and odd samples into N/2
 * complex points, transforming those with a chain of radix 2, 3, 4 and 5 passes, and splitting or
 * rebuilding the real spectrum around them. Plan::build factors N/2, orders the passes and
 * precomputes their twiddles and split factors. prepare builds the plan and two scratch buffers
 * that forward and inverse then reuse without allocating. Passes alternate between the two
 * buffers, each holding N/2 real parts followed by N/2 imaginary parts. Sizes that isSupportedSize
 * rejects get no plan, and both transforms then return without writing.
 */
#include "framework/audio/PfFFT.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cmn
{
namespace
{
using v4 = float __attribute__ ((vector_size (16)));

// memcpy moves four floats in and out of the vector type without needing p to be 16-byte aligned.
inline v4 load4 (const float* p) noexcept
{
    v4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, v4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// Broadcasts one twiddle so that four columns share it.
inline v4 splat (float f) noexcept
{
    return v4 { f, f, f, f };
}

// A complex value in split form; with V as v4 it carries four independent points.
template <typename V>
struct Cx
{
    V r, i;
};

template <typename V>
inline Cx<V> operator+ (Cx<V> a, Cx<V> b) noexcept { return { a.r + b.r, a.i + b.i }; }
template <typename V>
inline Cx<V> operator- (Cx<V> a, Cx<V> b) noexcept { return { a.r - b.r, a.i - b.i }; }
/** Multiplication by -i. */
template <typename V>
inline Cx<V> mulMinusI (Cx<V> a) noexcept { return { a.i, -a.r }; }

/** In-place forward DFT of P points: b_k = sum_r a_r e^(-2 pi i r k / P). */
template <int P, typename V>
inline void dft (Cx<V>* a) noexcept
{
    if constexpr (P == 2)
    {
        const auto t = a[0] - a[1];
        a[0] = a[0] + a[1];
        a[1] = t;
    }
    else if constexpr (P == 3)
    {
        const auto s = V {} + 0.86602540378443864676f; // sin (2 pi / 3)
        const auto t1 = a[1] + a[2];
        const auto d = a[1] - a[2];
        const Cx<V> t2 { a[0].r - t1.r * 0.5f, a[0].i - t1.i * 0.5f };
        const Cx<V> rot { d.i * s, -d.r * s }; // -i sin(2pi/3) (a1 - a2)
        a[0] = a[0] + t1;
        a[1] = t2 + rot;
        a[2] = t2 - rot;
    }
    else if constexpr (P == 4)
    {
        const auto s02 = a[0] + a[2], d02 = a[0] - a[2];
        const auto s13 = a[1] + a[3], d13 = mulMinusI (a[1] - a[3]);
        a[0] = s02 + s13;
        a[2] = s02 - s13;
        a[1] = d02 + d13;
        a[3] = d02 - d13;
    }
    else
    {
        static_assert (P == 5);
        const V c1 = V {} + 0.30901699437494742410f;  // cos (2 pi / 5)
        const V c2 = V {} - 0.80901699437494742410f;  // cos (4 pi / 5)
        const V s1 = V {} + 0.95105651629515357212f;  // sin (2 pi / 5)
        const V s2 = V {} + 0.58778525229247312917f;  // sin (4 pi / 5)
        const auto t1 = a[1] + a[4], t2 = a[2] + a[3];
        const auto t3 = a[1] - a[4], t4 = a[2] - a[3];
        const Cx<V> e1 { a[0].r + c1 * t1.r + c2 * t2.r, a[0].i + c1 * t1.i + c2 * t2.i };
        const Cx<V> e2 { a[0].r + c2 * t1.r + c1 * t2.r, a[0].i + c2 * t1.i + c1 * t2.i };
        // -i (s1 t3 + s2 t4) and -i (s2 t3 - s1 t4)
        const Cx<V> o1 { s1 * t3.i + s2 * t4.i, -(s1 * t3.r + s2 * t4.r) };
        const Cx<V> o2 { s2 * t3.i - s1 * t4.i, -(s2 * t3.r - s1 * t4.r) };
        a[0] = a[0] + t1 + t2;
        a[1] = e1 + o1;
        a[4] = e1 - o1;
        a[2] = e2 + o2;
        a[3] = e2 - o2;
    }
}

/** One self-sorting pass: n = P m points at stride s. For each j and q,
    y[q + s (P j + k)] = w^(j k) DFT_P (x[q + s (j + r m)])_k with w = e^(-2 pi i / n). */
template <int P>
void pass (const float* xr, const float* xi, float* yr, float* yi, int m, int s, const float* twr, const float* twi) noexcept
{
    // Vectorises over q: the twiddles depend only on j, so each is broadcast once and four
    // consecutive q columns share it.
    if (s % 4 == 0)
    {
        for (int j = 0; j < m; ++j)
        {
            v4 wr[(size_t) P], wi[(size_t) P];
            for (int k = 1; k < P; ++k)
            {
                wr[k] = splat (twr[(k - 1) * m + j]);
                wi[k] = splat (twi[(k - 1) * m + j]);
            }
            for (int q = 0; q < s; q += 4)
            {
                Cx<v4> a[(size_t) P];
                for (int r = 0; r < P; ++r)
                    a[r] = { load4 (xr + q + s * (j + r * m)), load4 (xi + q + s * (j + r * m)) };
                dft<P> (a);
                store4 (yr + q + s * P * j, a[0].r);
                store4 (yi + q + s * P * j, a[0].i);
                for (int k = 1; k < P; ++k)
                {
                    store4 (yr + q + s * (P * j + k), a[k].r * wr[k] - a[k].i * wi[k]);
                    store4 (yi + q + s * (P * j + k), a[k].r * wi[k] + a[k].i * wr[k]);
                }
            }
        }
        return;
    }

    // Stride 1 leaves no q to vectorise, so four consecutive j share the work, each lane with its
    // own twiddle; with P = 4 and j = 0, lane l writes y[4l .. 4l + 3].
    if (s == 1 && m % 4 == 0)
    {
        // First pass: four neighbouring j at once; the outputs interleave by P.
        for (int j = 0; j < m; j += 4)
        {
            Cx<v4> a[(size_t) P];
            for (int r = 0; r < P; ++r)
                a[r] = { load4 (xr + j + r * m), load4 (xi + j + r * m) };
            dft<P> (a);
            for (int k = 1; k < P; ++k)
            {
                const auto wr = load4 (twr + (k - 1) * m + j), wi = load4 (twi + (k - 1) * m + j);
                a[k] = { a[k].r * wr - a[k].i * wi, a[k].r * wi + a[k].i * wr };
            }
            for (int k = 0; k < P; ++k)
            {
                float lr[4], li[4];
                store4 (lr, a[k].r);
                store4 (li, a[k].i);
                for (int l = 0; l < 4; ++l)
                {
                    yr[P * (j + l) + k] = lr[l];
                    yi[P * (j + l) + k] = li[l];
                }
            }
        }
        return;
    }

    // Scalar fallback for any other stride, such as 2 after a leading radix-2 pass.
    for (int j = 0; j < m; ++j)
        for (int q = 0; q < s; ++q)
        {
            Cx<float> a[(size_t) P];
            for (int r = 0; r < P; ++r)
                a[r] = { xr[q + s * (j + r * m)], xi[q + s * (j + r * m)] };
            dft<P> (a);
            yr[q + s * P * j] = a[0].r;
            yi[q + s * P * j] = a[0].i;
            for (int k = 1; k < P; ++k)
            {
                const float wr = twr[(k - 1) * m + j], wi = twi[(k - 1) * m + j];
                yr[q + s * (P * j + k)] = a[k].r * wr - a[k].i * wi;
                yi[q + s * (P * j + k)] = a[k].r * wi + a[k].i * wr;
            }
        }
}

PfFFT::AlignedFloats allocateAligned (size_t count)
{
    // Rounds up to a multiple of 64 bytes, as aligned_alloc expects, and uses 64 for zero: 10
    // floats (40 bytes) get 64, all zeroed.
    const size_t bytes = ((count * sizeof (float) + 63) / 64) * 64;
    auto* p = static_cast<float*> (std::aligned_alloc (64, bytes == 0 ? 64 : bytes));
    std::memset (p, 0, bytes == 0 ? 64 : bytes);
    return PfFFT::AlignedFloats (p);
}
} // namespace

void PfFFT::AlignedFree::operator() (float* p) const noexcept
{
    // Memory from aligned_alloc is released with free.
    std::free (p);
}

struct PfFFT::Plan
{
    struct Pass
    {
        int radix, m, stride;
        size_t twiddleOffset;
    };

    int n = 0; // complex points, N / 2
    std::vector<Pass> passes;
    AlignedFloats twiddles;       // per pass: (radix - 1) * m cosines, then as many sines
    AlignedFloats splitRe, splitIm; // e^(-2 pi i k / N), k = 0 .. n

    // Returns null for unsupported sizes. For N = 480, n = 240 factors into radices 4, 4, 3, 5
    // with m = 60, 15, 5, 1 and strides 1, 4, 16, 48, and the twiddle table holds 2 (3·60 + 3·15 +
    // 2·5 + 4·1) = 478 floats.
    static std::unique_ptr<Plan> build (int realSize)
    {
        if (! isSupportedSize (realSize))
            return nullptr;

        auto plan = std::make_unique<Plan>();
        plan->n = realSize / 2;

        std::vector<int> radices;
        int rest = plan->n;
        // Taking 4 before 2 leaves at most one radix 2, since two factors of 2 would have formed a
        // 4.
        for (int radix : { 4, 2, 3, 5 })
            while (rest % radix == 0)
            {
                radices.push_back (radix);
                rest /= radix;
            }
        // A lone 2 goes first: the later passes then keep a stride that is a multiple of 4.
        for (size_t i = 1; i < radices.size(); ++i)
            if (radices[i] == 2)
            {
                radices.erase (radices.begin() + (long) i);
                radices.insert (radices.begin(), 2);
                break;
            }

        size_t total = 0;
        int len = plan->n, stride = 1;
        for (int radix : radices)
        {
            const int m = len / radix;
            plan->passes.push_back ({ radix, m, stride, total });
            // Each pass's block follows the previous one and holds (radix - 1) m cosines, then as
            // many sines.
            total += 2 * (size_t) ((radix - 1) * m);
            len = m;
            stride *= radix;
        }

        plan->twiddles = allocateAligned (total);
        for (auto& p : plan->passes)
        {
            auto* tr = plan->twiddles.get() + p.twiddleOffset;
            auto* ti = tr + (p.radix - 1) * p.m;
            // The twiddle for output k of group j is e^(-2 pi i j k / (radix m)), where radix m is
            // the length this pass completes.
            const double passLen = (double) (p.radix * p.m);
            for (int k = 1; k < p.radix; ++k)
                for (int j = 0; j < p.m; ++j)
                {
                    const double a = -2.0 * juce::MathConstants<double>::pi * (double) (j * k) / passLen;
                    tr[(k - 1) * p.m + j] = (float) std::cos (a);
                    ti[(k - 1) * p.m + j] = (float) std::sin (a);
                }
        }

        // n + 1 entries, because the split reaches the Nyquist bin k = n.
        plan->splitRe = allocateAligned ((size_t) plan->n + 1);
        plan->splitIm = allocateAligned ((size_t) plan->n + 1);
        for (int k = 0; k <= plan->n; ++k)
        {
            const double a = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) realSize;
            plan->splitRe[(size_t) k] = (float) std::cos (a);
            plan->splitIm[(size_t) k] = (float) std::sin (a);
        }
        return plan;
    }
};

PfFFT::PfFFT() = default;
PfFFT::~PfFFT() = default;

bool PfFFT::isSupportedSize (int n) noexcept
{
    // N must be a positive multiple of 32 whose quarter has no prime factor above 5: 480 (quarter
    // 120) passes, while 224 (quarter 56, with factor 7) and 48 (not a multiple of 32) fail.
    if (n <= 0 || n % 32 != 0)
        return false;
    int rest = n / 4;
    for (int radix : { 2, 3, 5 })
        while (rest % radix == 0)
            rest /= radix;
    return rest == 1;
}

void PfFFT::prepare (int newSize)
{
    // An unchanged size keeps the plan and buffers, so repeated calls do not allocate.
    if (newSize == size)
        return;

    plan.reset();
    bufA.reset();
    bufB.reset();
    // A negative size acts as 0: everything is freed and no plan is built.
    size = juce::jmax (0, newSize);
    if (size == 0)
        return;

    // Each buffer holds size floats, n real parts then n imaginary parts, and is allocated even
    // when build rejects the size.
    bufA = allocateAligned ((size_t) size);
    bufB = allocateAligned ((size_t) size);
    plan = Plan::build (size);
}

bool PfFFT::runPasses (float* ar, float* ai, float* br, float* bi) const noexcept
{
    // Reports whether the result lies in B: four passes go A to B, back to A, to B and to A, so
    // the result ends in A and this returns false.
    bool inB = false;
    for (const auto& p : plan->passes)
    {
        const float* tr = plan->twiddles.get() + p.twiddleOffset;
        const float* ti = tr + (p.radix - 1) * p.m;
        const float* xr = inB ? br : ar;
        const float* xi = inB ? bi : ai;
        float* yr = inB ? ar : br;
        float* yi = inB ? ai : bi;
        switch (p.radix)
        {
            case 2: pass<2> (xr, xi, yr, yi, p.m, p.stride, tr, ti); break;
            case 3: pass<3> (xr, xi, yr, yi, p.m, p.stride, tr, ti); break;
            case 4: pass<4> (xr, xi, yr, yi, p.m, p.stride, tr, ti); break;
            default: pass<5> (xr, xi, yr, yi, p.m, p.stride, tr, ti); break;
        }
        inB = ! inB;
    }
    return inB;
}

void PfFFT::forward (const float* input, float* re, float* im)
{
    if (plan == nullptr)
        return;

    const int n = plan->n;
    float* ar = bufA.get();
    float* ai = ar + n;
    float* br = bufB.get();
    float* bi = br + n;

    // Even samples as the real part, odd ones as the imaginary part of n complex points.
    for (int i = 0; i < n; ++i)
    {
        // Point i is sample 2i plus i times sample 2i + 1.
        ar[i] = input[2 * i];
        ai[i] = input[2 * i + 1];
    }

    const bool inB = runPasses (ar, ai, br, bi);
    const float* zr = inB ? br : ar;
    const float* zi = inB ? bi : ai;

    // X[k] = E + w^k O with E, O the spectra of the even and odd samples.
    const float* wr = plan->splitRe.get();
    const float* wi = plan->splitIm.get();
    // Unscaled: an input of N ones gives re[0] = N and zero in every other bin.
    for (int k = 0; k <= n; ++k)
    {
        // Indices wrap modulo n, so k = 0 and k = n both pair Z[0] with itself and give the DC and
        // Nyquist bins.
        const int a = k == n ? 0 : k, b = k == 0 ? 0 : n - k;
        // E = (Z[a] + conj Z[b]) / 2 and O = (Z[a] - conj Z[b]) / 2i, written out in real and
        // imaginary parts.
        const float er = 0.5f * (zr[a] + zr[b]), ei = 0.5f * (zi[a] - zi[b]);
        const float orr = 0.5f * (zi[a] + zi[b]), oi = -0.5f * (zr[a] - zr[b]);
        re[k] = er + wr[k] * orr - wi[k] * oi;
        im[k] = ei + wr[k] * oi + wi[k] * orr;
    }
    // For a real input the DC and Nyquist bins are real, and these lines make their imaginary
    // parts exactly zero. Without them, rounding in the split factors, for example the float value
    // of sin(-pi) at k = n, leaves a tiny imaginary part.
    im[0] = 0.0f;
    im[n] = 0.0f;
}

void PfFFT::inverse (const float* re, const float* im, float* output, bool scale)
{
    if (plan == nullptr)
        return;

    const int n = plan->n;
    float* ar = bufA.get();
    float* ai = ar + n;
    float* br = bufB.get();
    float* bi = br + n;

    // Z[k] = E + i O rebuilt from the spectrum, doubled so that the passes return N x.
    const float* wr = plan->splitRe.get();
    const float* wi = plan->splitIm.get();
    for (int k = 0; k < n; ++k)
    {
        // The imaginary parts of bins 0 and n are taken as zero whatever im holds; at k = 0 the
        // partner is the Nyquist bin re[n].
        const float xr = re[k], xi = k == 0 ? 0.0f : im[k];
        const float cr = re[n - k], ci = k == 0 ? 0.0f : -im[n - k];
        // Since X[k] = E + w^k O and conj X[n-k] = E - w^k O, the sum is 2E and the difference is
        // 2 w^k O.
        const float er = xr + cr, ei = xi + ci;
        const float dr = xr - cr, di = xi - ci;
        // O = d conj(w^k)
        const float orr = dr * wr[k] + di * wi[k], oi = di * wr[k] - dr * wi[k];
        // Z = E + i O, so the real part is E.r - O.i and the imaginary part is E.i + O.r, both
        // doubled.
        ar[k] = er - oi;
        ai[k] = ei + orr;
    }

    // The inverse is the forward transform with real and imaginary parts swapped.
    const bool inB = runPasses (ai, ar, bi, br);
    const float* zr = inB ? br : ar;
    const float* zi = inB ? bi : ai;
    // With scale, g = 1/N, so a forward transform followed by a scaled inverse returns the input
    // samples.
    const float g = scale ? 1.0f / (float) size : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        // Writes point i back to samples 2i and 2i + 1, undoing the packing in forward.
        output[2 * i] = zr[i] * g;
        output[2 * i + 1] = zi[i] * g;
    }
}

} // namespace cmn
