#pragma once

#include "framework/audio/FftImpl.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace cmn
{
/** Mixed-radix single-precision real FFT on four-float vectors, with ordered output.

    A real frame of N points is transformed as N/2 complex points (even samples real, odd
    samples imaginary) by a self-sorting mixed-radix pass sequence (radices 4, 2, 3, 5), then
    split into the real spectrum. Sizes are multiples of 32 whose quarter has no prime factor
    above 5 (4096 and 12000 among them); other sizes get no plan. Buffers are 64-byte aligned
    and the plan holds every twiddle, so transforms allocate nothing.
*/
class PfFFT : public FftImpl::FFTCalc
{
public:
    PfFFT();
    ~PfFFT() override;

    void prepare (int size) override;
    /** re[k], im[k] for k = 0 .. N/2; im[0] = im[N/2] = 0. No scaling. */
    void forward (const float* input, float* re, float* im) override;
    /** im[0] and im[N/2] are ignored. */
    void inverse (const float* re, const float* im, float* output, bool scale) override;

    int getSize() const noexcept { return size; }
    bool hasPlan() const noexcept { return plan != nullptr; }
    static bool isSupportedSize (int size) noexcept;

    /** A 64-byte aligned float array. */
    struct AlignedFree
    {
        void operator() (float* p) const noexcept;
    };
    using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

private:
    struct Plan;

    /** Runs the complex passes over the split buffers; returns true when the result ended in b. */
    bool runPasses (float* ar, float* ai, float* br, float* bi) const noexcept;

    int size = 0;
    std::unique_ptr<Plan> plan;
    AlignedFloats bufA, bufB;
};

} // namespace cmn
