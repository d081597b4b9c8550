#pragma once

#include "DspMeasure.h"
#include "support/CsvTable.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <vector>

// Reference tables simulated by tools/spice/muff_tables.py and the measurements that compare
// a rendered fuzz path against them.
namespace muff_measure
{
struct Case
{
    juce::String name;
    int stages = 1;
    bool symmetric = true;
    float capacitor = 0, k1 = 0, k2 = 0, cutoff = 0, inputGain = 1;
    std::vector<std::pair<float, float>> ac;                 // frequency, gain in dB
    struct Four
    {
        float amplitude, h1, h2, h3, h5, thd;
    };
    std::vector<Four> four;
};

/** A row of one of the muff tables as JUCE strings. */
inline std::vector<juce::StringArray> csvRows (const std::string& file)
{
    std::vector<juce::StringArray> rows;
    for (const auto& cells : kgtest::readCsvRows ("muff/" + file))
    {
        juce::StringArray row;
        for (const auto& cell : cells)
            row.add (juce::String (cell));
        rows.push_back (row);
    }
    return rows;
}

inline std::vector<Case> loadCases()
{
    std::vector<Case> cases;
    std::map<juce::String, size_t> index;
    for (auto& row : csvRows ("muff_cases.csv"))
    {
        const auto& f = row;
        Case c;
        c.name = f[0];
        c.stages = f[1].getIntValue();
        c.symmetric = f[2].getIntValue() != 0;
        c.capacitor = f[3].getFloatValue();
        c.k1 = f[4].getFloatValue();
        c.k2 = f[5].getFloatValue();
        c.cutoff = f[6].getFloatValue();
        c.inputGain = f[7].getFloatValue();
        index[c.name] = cases.size();
        cases.push_back (c);
    }
    for (auto& row : csvRows ("muff_ac.csv"))
    {
        const auto& f = row;
        cases[index.at (f[0])].ac.push_back ({ f[1].getFloatValue(), f[2].getFloatValue() });
    }
    for (auto& row : csvRows ("muff_four.csv"))
    {
        const auto& f = row;
        cases[index.at (f[0])].four.push_back ({ f[1].getFloatValue(), f[2].getFloatValue(), f[3].getFloatValue(),
                                                f[4].getFloatValue(), f[5].getFloatValue(), f[6].getFloatValue() });
    }
    return cases;
}

/** Magnitude of harmonic k of a signal holding exactly one period of the fundamental. */
inline double harmonic (const float* x, int periodSamples, int k)
{
    std::complex<double> sum;
    for (int i = 0; i < periodSamples; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * i / periodSamples);
    return 2.0 * std::abs (sum) / periodSamples;
}

/** A renderer fed the whole input in blocks; it processes in place. */
using Render = std::function<void (std::vector<float>&)>;

/** Small-signal gain in dB at hz: a 1 mV sine, settled, measured over a window holding a
    whole number of its periods (5 periods of 10 kHz at 192 kHz, for instance). */
inline double gainDb (const Render& render, double fs, double hz)
{
    constexpr double amplitude = 1.0e-3;
    int periods = 1;
    while (std::abs (periods * fs / hz - std::round (periods * fs / hz)) > 1e-6 && periods < 1000)
        ++periods;
    const int window = (int) std::lround (periods * fs / hz);
    const int settle = (int) (0.15 * fs);
    const int repeats = std::max (1, (int) std::ceil (0.02 * fs / window));
    auto x = kgtest::sine (amplitude, hz, fs, settle + repeats * window);
    render (x);
    double sum = 0;
    for (int r = 0; r < repeats; ++r)
        sum += harmonic (x.data() + settle + r * window, window, periods);
    return 20.0 * std::log10 (sum / repeats / amplitude);
}

struct Harmonics
{
    double h[10] {};
    double thd() const
    {
        double s = 0;
        for (int k = 2; k <= 9; ++k)
            s += h[k] * h[k];
        return 100.0 * std::sqrt (s) / h[1];
    }
};

/** The simulator's transient: 60 ms of a 1 kHz sine from zero phase after the settled bias
    point, analysed over its last period. */
inline Harmonics sineHarmonics (const Render& render, double fs, double amplitude, int silentLead)
{
    const int n = (int) std::lround (0.06 * fs);
    const int period = (int) std::lround (fs / 1000.0);
    auto x = kgtest::sine (amplitude, 1000.0, fs, n, silentLead);
    render (x);
    Harmonics r;
    for (int k = 1; k <= 9; ++k)
        r.h[k] = harmonic (x.data() + x.size() - (size_t) period, period, k);
    return r;
}
} // namespace muff_measure
