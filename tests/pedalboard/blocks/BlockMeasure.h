#pragma once

// Measurement helpers for the block tests: parameter setting and the steady-state
// gain of a block at one frequency, by a least-squares sine fit of input and output.

#include <cmath>
#include <complex>
#include <vector>

#include "pedalboard/EffectBase.h"

namespace blocktest
{

inline void setParam (gsc::EffectBase& block, const char* id, float value)
{
    auto* p = block.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Amplitude of the sine at normalised frequency w in x, fitted by least squares. */
inline double sineAmplitude (const std::vector<float>& x, size_t start, double w)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t n = start; n < x.size(); ++n)
    {
        const double s = std::sin (w * (double) n), c = std::cos (w * (double) n);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::hypot (a, b);
}

/** Renders a sine through the (prepared) block on every channel and returns the gain
    in dB of the first channel after the settling time. */
inline double measureGainDb (gsc::EffectBase& block, double fs, double freq, int numChannels = 1,
                             int blockSize = 512, double settleSeconds = 0.15, double measureSeconds = 0.05)
{
    juce::ScopedNoDenormals noDenormals;
    const auto settle = (size_t) (settleSeconds * fs);
    const auto total = settle + (size_t) juce::jmax (measureSeconds * fs, 4.0 * fs / freq);
    const double w = juce::MathConstants<double>::twoPi * freq / fs;

    std::vector<float> in (total), out (total);
    for (size_t n = 0; n < total; ++n)
        in[n] = (float) (0.25 * std::sin (w * (double) n));

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (size_t pos = 0; pos < total; pos += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, total - pos);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, in.data() + pos, n);
        block.processNode (buffer);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) pos);
    }
    return 20.0 * std::log10 (sineAmplitude (out, settle, w) / sineAmplitude (in, settle, w));
}

/** Magnitude in dB of H at the analog frequency that the bilinear transform with the
    given prewarping scale K maps the digital frequency f to (Omega = K tan(pi f / fs)). */
template <typename TransferFunction>
double bilinearMagnitudeDb (TransferFunction&& h, double K, double f, double fs)
{
    const std::complex<double> s (0.0, K * std::tan (juce::MathConstants<double>::pi * f / fs));
    return 20.0 * std::log10 (std::abs (h (s)));
}

/** True when every sample of every channel is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

} // namespace blocktest
