#pragma once

// The one way block tests drive an effect block: set its parameters in their own units or
// normalised, render signals through it as the chain does (in place, block by block), and
// measure what comes out.

#include "DspMeasure.h"
#include "pedalboard/graph/EffectBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace kgtest
{
/** The block's parameter, or a test failure naming the missing id. */
inline juce::RangedAudioParameter* findParameter (gsc::EffectBase& block, const char* id)
{
    auto* p = block.getParameterTree().getParameter (id);
    if (p == nullptr)
        ADD_FAILURE() << "the block has no parameter \"" << id << "\"";
    return p;
}

/** Sets a parameter to a value in its own units (volts, hertz, steps...). */
inline void setPlain (gsc::EffectBase& block, const char* id, float value)
{
    if (auto* p = findParameter (block, id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Sets a parameter to a normalised value in 0..1. */
inline void setNormalised (gsc::EffectBase& block, const char* id, float normalised)
{
    if (auto* p = findParameter (block, id))
        p->setValueNotifyingHost (normalised);
}

/** Processes the channels (all of one length) in place, in blocks of blockSize samples. */
inline void render (gsc::EffectBase& block, std::vector<std::vector<float>>& channels, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;
    const int numChannels = (int) channels.size();
    const int n = numChannels > 0 ? (int) channels[0].size() : 0;
    std::vector<float*> pointers ((size_t) numChannels);
    for (int start = 0; start < n; start += blockSize)
    {
        const int len = std::min (blockSize, n - start);
        for (int c = 0; c < numChannels; ++c)
            pointers[(size_t) c] = channels[(size_t) c].data() + start;
        juce::AudioBuffer<float> buffer (pointers.data(), numChannels, len);
        block.processNode (buffer);
    }
}

/** Processes a mono signal in place. */
inline void render (gsc::EffectBase& block, std::vector<float>& samples, int blockSize = 512)
{
    std::vector<std::vector<float>> channels { std::move (samples) };
    render (block, channels, blockSize);
    samples = std::move (channels[0]);
}

/** Amplitude of the sine at normalised frequency w in x from start on, by least squares. */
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

/** Renders a sine of 0.25 through the (prepared) block on every channel and returns the gain
    in dB of the first channel after the settling time. */
inline double measureGainDb (gsc::EffectBase& block, double fs, double freq, int numChannels = 1,
                             int blockSize = 512, double settleSeconds = 0.15, double measureSeconds = 0.05)
{
    const auto settle = (size_t) (settleSeconds * fs);
    const auto total = settle + (size_t) juce::jmax (measureSeconds * fs, 4.0 * fs / freq);
    const auto in = sine (0.25, freq, fs, (int) total);
    std::vector<std::vector<float>> channels ((size_t) numChannels, in);
    render (block, channels, blockSize);
    const double w = juce::MathConstants<double>::twoPi * freq / fs;
    return toDb (sineAmplitude (channels[0], settle, w) / sineAmplitude (in, settle, w));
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
} // namespace kgtest
