#pragma once

#include "plugin_base/wdft/BaseWDF.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace kvb::wdft
{
/** Row length of a scattering matrix: padded to whole groups of four floats. */
constexpr std::size_t paddedRowSize (std::size_t numPorts) { return (numPorts + 3) / 4 * 4; }

/** Scattering matrix of an R-type adaptor with numPorts ports, b = S a. */
template <std::size_t numPorts>
using ScatteringMatrix = std::array<std::array<float, paddedRowSize (numPorts)>, numPorts>;

/** Adaptor for a node of any topology (bridges, controlled sources). Its down ports
    are the template's port types, in order; vector index upIndex is its own port
    towards the parent. The matrix comes from ImpedanceCalc::calcImpedance (adaptor),
    which reads the down ports' resistances, fills S and returns the up-port
    resistance that makes the up port reflection-free (S[up][up] = 0). */
template <int upIndex, typename ImpedanceCalc, typename... PortTypes>
class RtypeAdaptor final : public BaseWDF
{
public:
    static constexpr std::size_t numDownPorts = sizeof...(PortTypes);
    static constexpr std::size_t numPorts = numDownPorts + 1;
    static constexpr std::size_t rowSize = paddedRowSize (numPorts);
    static_assert (upIndex >= 0 && (std::size_t) upIndex < numPorts);

    explicit RtypeAdaptor (PortTypes&... downPorts) : ports (downPorts...)
    {
        forEachPort ([this] (auto& port, std::size_t) { port.connectToParent (this); });
        for (auto& row : S)
            row.fill (0.0f);
        aVec.fill (0.0f);
        bVec.fill (0.0f);
        calcImpedance();
    }

    void calcImpedance() override
    {
        R = ImpedanceCalc::calcImpedance (*this);
        G = 1.0f / R;
        S[(std::size_t) upIndex][(std::size_t) upIndex] = 0.0f;
    }

    /** Port resistance of down port k (template order). */
    template <std::size_t k>
    float getPortImpedance() const noexcept { return std::get<k> (ports).R; }

    /** Clears the wave vectors and the adaptor's own waves, not its ports'. */
    void reset() noexcept
    {
        aVec.fill (0.0f);
        bVec.fill (0.0f);
        resetWaves();
    }

    /** Collects the down ports' waves and returns the up-port wave scattered from
        them. The up row's own entry is zero, so the wave that will arrive from the
        parent in this sample is not needed; its slot is cleared rather than
        multiplied by that zero, which would keep a non-finite wave alive for good. */
    float reflected() noexcept
    {
        forEachPort ([this] (auto& port, std::size_t k) { aVec[vectorIndex (k)] = port.reflected(); });
        aVec[(std::size_t) upIndex] = 0.0f;
        const auto& up = S[(std::size_t) upIndex];
        float sum = 0.0f;
        for (std::size_t j = 0; j < rowSize; ++j)
            sum += up[j] * aVec[j];
        b = sum;
        return b;
    }

    void incident (float x) noexcept
    {
        a = x;
        aVec[(std::size_t) upIndex] = x;
        for (std::size_t i = 0; i < numPorts; ++i)
        {
            float sum = 0.0f;
            for (std::size_t j = 0; j < rowSize; ++j)
                sum += S[i][j] * aVec[j];
            bVec[i] = sum;
        }
        forEachPort ([this] (auto& port, std::size_t k) { port.incident (bVec[vectorIndex (k)]); });
    }

    static constexpr std::size_t vectorIndex (std::size_t downPort) noexcept
    {
        return downPort < (std::size_t) upIndex ? downPort : downPort + 1;
    }

    alignas (16) ScatteringMatrix<numPorts> S {};

private:
    template <typename Fn>
    void forEachPort (Fn&& fn)
    {
        [&]<std::size_t... k> (std::index_sequence<k...>)
        {
            (fn (std::get<k> (ports), k), ...);
        }(std::make_index_sequence<numDownPorts> {});
    }

    std::tuple<PortTypes&...> ports;
    alignas (16) std::array<float, rowSize> aVec {};
    alignas (16) std::array<float, rowSize> bVec {};
};
} // namespace kvb::wdft
