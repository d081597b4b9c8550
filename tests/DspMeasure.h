#pragma once

// Measurement helpers for DSP tests: amplitudes of known frequencies in a rendered
// signal by a least-squares fit, so that no window or whole-cycle length is needed.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kgtest
{
/** Amplitudes of the given frequencies in y (sampled at fs), fitted together with a
    constant and a linear drift (slowly settling bias):
    y[n] ~ c + d n + sum_k (s_k sin (w_k n) + c_k cos (w_k n)). */
inline std::vector<double> fitAmplitudes (const float* y, int n, double fs, const std::vector<double>& freqs)
{
    const auto m = 2 * freqs.size() + 2;
    std::vector<double> ata (m * m, 0.0), atb (m, 0.0), row (m);
    for (int i = 0; i < n; ++i)
    {
        for (size_t k = 0; k < freqs.size(); ++k)
        {
            const double ph = 2.0 * std::numbers::pi * freqs[k] * i / fs;
            row[2 * k] = std::sin (ph);
            row[2 * k + 1] = std::cos (ph);
        }
        row[m - 2] = 1.0;
        row[m - 1] = (double) i / n - 0.5;
        for (size_t r = 0; r < m; ++r)
        {
            atb[r] += row[r] * y[i];
            for (size_t c = 0; c < m; ++c)
                ata[r * m + c] += row[r] * row[c];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (size_t col = 0; col < m; ++col)
    {
        size_t piv = col;
        for (size_t r = col + 1; r < m; ++r)
            if (std::abs (ata[r * m + col]) > std::abs (ata[piv * m + col]))
                piv = r;
        for (size_t c = 0; c < m; ++c)
            std::swap (ata[col * m + c], ata[piv * m + c]);
        std::swap (atb[col], atb[piv]);
        for (size_t r = col + 1; r < m; ++r)
        {
            const double f = ata[r * m + col] / ata[col * m + col];
            for (size_t c = col; c < m; ++c)
                ata[r * m + c] -= f * ata[col * m + c];
            atb[r] -= f * atb[col];
        }
    }
    std::vector<double> x (m);
    for (size_t r = m; r-- > 0;)
    {
        double s = atb[r];
        for (size_t c = r + 1; c < m; ++c)
            s -= ata[r * m + c] * x[c];
        x[r] = s / ata[r * m + r];
    }
    std::vector<double> amps (freqs.size());
    for (size_t k = 0; k < freqs.size(); ++k)
        amps[k] = std::hypot (x[2 * k], x[2 * k + 1]);
    return amps;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** A sine of the given amplitude and frequency, n samples long from zero phase, after
    silentLead samples of silence. */
inline std::vector<float> sine (double amplitude, double freq, double fs, int n, int silentLead = 0)
{
    std::vector<float> x ((size_t) (n + silentLead), 0.0f);
    for (int i = 0; i < n; ++i)
        x[(size_t) (silentLead + i)] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * freq * i / fs));
    return x;
}
} // namespace kgtest
