/*
 * Times three ways to get the half spectrum of a real noise frame: the project's PfFFT, JUCE's
 * real-only FFT and a direct DFT over cosine and sine tables. Each benchmark builds its input
 * once, outside the timed loop, and times only the transform. JUCE's FFT is sized by a
 * power-of-two order, so it alone skips 12000.
 */
#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>

#include "framework/audio/PfFFT.h"

#include <cmath>
#include <vector>

namespace
{
// Seed 1 gives every call the same samples, uniform in [-1, 1).
std::vector<float> noise (int n)
{
    std::vector<float> x ((size_t) n);
    juce::Random r (1);
    for (auto& v : x)
        v = r.nextFloat() * 2.0f - 1.0f;
    return x;
}

/** Our real transform of state.range(0) points. */
void BM_PfFFTForward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    cmn::PfFFT fft;
    fft.prepare (n);
    const auto x = noise (n);
    // Bins 0 to n/2, DC to Nyquist: 2049 each for n 4096.
    std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
    for (auto _ : state)
    {
        fft.forward (x.data(), re.data(), im.data());
        benchmark::DoNotOptimize (re.data());
    }
}

/** JUCE's real-only transform at the same power-of-two size, for comparison. */
void BM_JuceFFTForward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    juce::dsp::FFT fft (juce::roundToInt (std::log2 (n)));
    const auto x = noise (n);
    std::vector<float> data ((size_t) n * 2);
    for (auto _ : state)
    {
        // The in-place transform overwrites its input, so each iteration copies x back into the
        // first n floats of the 2n-float buffer.
        std::copy (x.begin(), x.end(), data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);
        benchmark::DoNotOptimize (data.data());
    }
}

/** The straightforward DFT of the bins the analyser uses, in float with a sine table:
    the yardstick the transform has to beat by far. */
void BM_NaiveDft (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto x = noise (n);
    std::vector<float> c ((size_t) n), s ((size_t) n), re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
    for (int i = 0; i < n; ++i)
    {
        c[(size_t) i] = (float) std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        s[(size_t) i] = (float) -std::sin (2.0 * juce::MathConstants<double>::pi * i / n);
    }
    for (auto _ : state)
    {
        for (int k = 0; k <= n / 2; ++k)
        {
            float sr = 0, si = 0;
            // ki keeps k*i mod n by adding k and wrapping instead of multiplying; for n 8, k 3 it
            // runs 0, 3, 6, 1, 4.
            for (int i = 0, ki = 0; i < n; ++i, ki = ki + k >= n ? ki + k - n : ki + k)
            {
                sr += x[(size_t) i] * c[(size_t) ki];
                si += x[(size_t) i] * s[(size_t) ki];
            }
            re[(size_t) k] = sr;
            im[(size_t) k] = si;
        }
        benchmark::DoNotOptimize (re.data());
    }
}
} // namespace

BENCHMARK (BM_PfFFTForward)->Arg (4096)->Arg (8192)->Arg (12000);
BENCHMARK (BM_JuceFFTForward)->Arg (4096)->Arg (8192);
// Three fixed iterations, since one pass at 12000 points is about 144 million multiply-adds.
BENCHMARK (BM_NaiveDft)->Arg (4096)->Arg (8192)->Arg (12000)->Unit (benchmark::kMillisecond)->Iterations (3);
