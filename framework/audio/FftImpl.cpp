/*
 * Runs real forward transforms through a PfFFT engine and keeps the spectrum in owned real and
 * imaginary vectors; prepare sets the size before forward or magnitudes.
 */
#include "framework/audio/FftImpl.h"

#include "framework/audio/PfFFT.h"

#include <cmath>

namespace cmn
{
std::unique_ptr<FftImpl::FFTCalc> FftImpl::createEngine()
{
    return std::make_unique<PfFFT>();
}

FftImpl::FftImpl() : engine (createEngine())
{
}

void FftImpl::prepare (int newSize)
{
    engine->prepare (newSize);
    size = newSize;
    // A size of 512 gives 257 bins, and magnitudes writes all of them into out.
    numBins = newSize > 0 ? newSize / 2 + 1 : 0;
    re.resize ((size_t) newSize);
    im.resize ((size_t) newSize);
}

void FftImpl::forward (const float* input)
{
    if (size > 0)
        engine->forward (input, re.data(), im.data());
}

void FftImpl::magnitudes (const float* input, float* out)
{
    forward (input);
    for (int k = 0; k < numBins; ++k)
        out[k] = std::sqrt (re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k]);
}

} // namespace cmn
