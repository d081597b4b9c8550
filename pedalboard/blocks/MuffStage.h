#pragma once

#include "pedalboard/blocks/MuffInverseTable.h"
#include "pedalboard/blocks/MuffSection.h"
#include "pedalboard/blocks/MuffSolver.h"

#include <array>

namespace gsc
{

/** One transistor gain stage of the fuzz for up to two channels: the coupling high-pass
    followed by the solved node equation (MuffSolver) and the update of the stage capacitor's
    trapezoidal history. The output is the node voltage around the junction offset; the next
    stage's coupling network or the block's output high-pass removes that offset.

    The first guess of a sample is predicted: each channel keeps the driving term of its last
    solve and the solution's slope against it, and the guess is the last solution moved along
    that slope by the change of the driving term. When that move exceeds 2 mV (the input
    jumped) and the coefficients hold for the whole block with an inverse table built for
    them (MuffInverseTable), the table gives the guess instead: it costs more than the
    prediction on the way to the first step, but it is right where the prediction's
    curvature would take more steps than the cap.

    The coefficients (conductance G and, for the asymmetric stage, the slopes k1, k2) come
    either as one set for the whole block or as one set per sample. Process calls are
    real-time safe. */
class MuffStage
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxStages = 4;

    using Coefficients = MuffSolver::Coefficients;

    /** Where a stage's coefficients come from: the conductance G and the side slopes k1, k2
        (null for the symmetric stage, whose slopes are 1 / VT), one value each for the
        whole block, or one per sample when perSample is set. */
    /** Newton steps taken: for measuring the solver, not needed to run it. */
    struct StepCount
    {
        long long solves = 0;  // sample times lanes
        long long steps = 0;   // lock-step iterations, summed over sample times
        int most = 0;          // the largest count of one sample
    };

    struct Controls
    {
        const float* G = nullptr;
        const float* k1 = nullptr;
        const float* k2 = nullptr;
        bool perSample = false;
        /** First guesses for the block-wide coefficients; ignored when perSample is set or
            when built for other coefficients. */
        const MuffInverseTable* inverse = nullptr;
        StepCount* count = nullptr;

        Coefficients at (int sample) const noexcept
        {
            const int i = perSample ? sample : 0;
            if (k1 == nullptr)
                return Coefficients::symmetric (G[i]);
            return Coefficients::make (G[i], k1[i], k2[i]);
        }
    };

    /** Stores the rate, designs the coupling sections and clears every history. */
    void prepare (float sampleRate) noexcept;
    void reset() noexcept;

    /** Stages in cascade over one or two channels, in place: the same result as running
        each stage over the whole block in turn, computed as a wavefront (stage s on sample
        i while stage s + 1 is on sample i - 1, every channel together) so that the
        independent Newton chains overlap in the processor. iterations is the step cap, 8 or
        4 (any other value than 8 caps at 4). */
    static void processCascade (MuffStage* stages, int numStages, float* const* channels, int numChannels,
                                int numSamples, const Controls& controls, int iterations) noexcept;

    /** One stage over one channel, in place. */
    void process (int channel, float* samples, int numSamples, const Controls& controls, int iterations) noexcept;

    float getSolution (int channel) const noexcept { return V[(size_t) channel]; }
    float getHistory (int channel) const noexcept { return c[(size_t) channel]; }
    float getSampleRate() const noexcept { return fs; }

private:
    template <int S, int C, int N, bool perSample>
    static void runCascade (MuffStage* stages, float* const* channels, int firstChannel, int numSamples,
                            const Controls& controls) noexcept;

    std::array<MuffSection, maxChannels> coupling;
    float fs = 48000.0f;
    std::array<float, maxChannels> V {};       // last solution
    std::array<float, maxChannels> c {};       // capacitor history current
    std::array<float, maxChannels> drive {};   // driving term y - Rf c of the last solve
    std::array<float, maxChannels> slope {};   // d(solution) / d(driving term) there
};

} // namespace gsc
