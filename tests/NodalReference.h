#pragma once

// Double-precision nodal analysis of a small linear network with wave ports, as
// an independent reference for the closed-form scattering matrices.

#include <cmath>
#include <utility>
#include <vector>

namespace kgtest
{
struct NodalNetwork
{
    struct Branch { int plus, minus; double ohms; };
    struct Vcvs { int out; double gain; int ctrlPlus, ctrlMinus; }; // V(out) = gain * V(ctrl)

    int numNodes = 0; // node 0 is the reference, 1..numNodes the others
    std::vector<Branch> resistors;
    std::vector<Vcvs> sources;
    std::vector<Branch> ports;

    /** Node voltages with port k driven by a source a[k] behind its resistance; an
        entry of drop (optional) leaves that port out and injects 1 A instead. */
    std::vector<double> solve (const std::vector<double>& a, int currentPort = -1) const
    {
        const int n = numNodes + (int) sources.size();
        std::vector<double> m ((size_t) (n * n), 0.0), rhs ((size_t) n, 0.0);
        auto at = [&] (int r, int c) -> double& { return m[(size_t) (r * n + c)]; };
        auto stamp = [&] (int p, int q, double g) {
            if (p > 0) at (p - 1, p - 1) += g;
            if (q > 0) at (q - 1, q - 1) += g;
            if (p > 0 && q > 0) { at (p - 1, q - 1) -= g; at (q - 1, p - 1) -= g; }
        };
        auto inject = [&] (int node, double current) { if (node > 0) rhs[(size_t) (node - 1)] += current; };

        for (const auto& r : resistors)
            stamp (r.plus, r.minus, 1.0 / r.ohms);
        for (size_t k = 0; k < ports.size(); ++k)
        {
            const auto& p = ports[k];
            if ((int) k == currentPort)
            {
                inject (p.plus, 1.0);
                inject (p.minus, -1.0);
                continue;
            }
            stamp (p.plus, p.minus, 1.0 / p.ohms);
            inject (p.plus, a[k] / p.ohms);
            inject (p.minus, -a[k] / p.ohms);
        }
        for (size_t s = 0; s < sources.size(); ++s)
        {
            const int row = numNodes + (int) s;
            const auto& e = sources[s];
            at (e.out - 1, row) -= 1.0; // source current delivered into out
            at (row, e.out - 1) += 1.0;
            if (e.ctrlPlus > 0) at (row, e.ctrlPlus - 1) -= e.gain;
            if (e.ctrlMinus > 0) at (row, e.ctrlMinus - 1) += e.gain;
        }
        // Gaussian elimination with partial pivoting.
        for (int col = 0; col < n; ++col)
        {
            int piv = col;
            for (int r = col + 1; r < n; ++r)
                if (std::abs (at (r, col)) > std::abs (at (piv, col)))
                    piv = r;
            for (int c = 0; c < n; ++c)
                std::swap (at (col, c), at (piv, c));
            std::swap (rhs[(size_t) col], rhs[(size_t) piv]);
            for (int r = col + 1; r < n; ++r)
            {
                const double f = at (r, col) / at (col, col);
                for (int c = col; c < n; ++c)
                    at (r, c) -= f * at (col, c);
                rhs[(size_t) r] -= f * rhs[(size_t) col];
            }
        }
        std::vector<double> x ((size_t) n);
        for (int r = n - 1; r >= 0; --r)
        {
            double s = rhs[(size_t) r];
            for (int c = r + 1; c < n; ++c)
                s -= at (r, c) * x[(size_t) c];
            x[(size_t) r] = s / at (r, r);
        }
        std::vector<double> v ((size_t) numNodes + 1, 0.0);
        for (int i = 1; i <= numNodes; ++i)
            v[(size_t) i] = x[(size_t) (i - 1)];
        return v;
    }

    double portVoltage (const std::vector<double>& v, size_t k) const
    {
        return v[(size_t) ports[k].plus] - v[(size_t) ports[k].minus];
    }

    /** Resistance into port up with every other port terminated by its resistance. */
    double upResistance (int up) const
    {
        const auto v = solve (std::vector<double> (ports.size(), 0.0), up);
        return portVoltage (v, (size_t) up);
    }

    /** S[i][j] = 2 v_i - delta_ij for a unit wave into port j. */
    std::vector<std::vector<double>> scattering() const
    {
        const auto np = ports.size();
        std::vector<std::vector<double>> S (np, std::vector<double> (np));
        for (size_t j = 0; j < np; ++j)
        {
            std::vector<double> a (np, 0.0);
            a[j] = 1.0;
            const auto v = solve (a);
            for (size_t i = 0; i < np; ++i)
                S[i][j] = 2.0 * portVoltage (v, i) - (i == j ? 1.0 : 0.0);
        }
        return S;
    }
};
} // namespace kgtest
