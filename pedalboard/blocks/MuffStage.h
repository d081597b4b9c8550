#pragma once

#include "pedalboard/blocks/MuffSection.h"
#include "pedalboard/blocks/MuffSolver.h"

#include <array>

namespace gsc
{

/** One transistor gain stage of the fuzz for up to two channels: the coupling high-pass
    followed by the solved node equation (MuffSolver) and the update of the stage capacitor's
    trapezoidal history. The output is the node voltage around the junction offset; the next
    stage's coupling network or the block's output high-pass removes that offset.

    The conductance G (and, for the asymmetric stage, the slopes k1, k2) come either as one
    value for the whole block or as one value per sample. Process calls are real-time safe. */
class MuffStage
{
public:
    static constexpr int maxChannels = 2;

    /** Stores the rate, designs the coupling sections and clears every history. */
    void prepare (float sampleRate) noexcept;
    void reset() noexcept;

    /** Symmetric stage over one channel, in place; iterations is 8 or 4 (any other value
        than 8 runs 4 steps). */
    void processSymmetric (int channel, float* samples, int numSamples, float G, int iterations) noexcept;
    void processSymmetric (int channel, float* samples, int numSamples, const float* G, int iterations) noexcept;

    /** Asymmetric stage over one channel, in place. */
    void processAsymmetric (int channel, float* samples, int numSamples,
                            float G, float k1, float k2, int iterations) noexcept;
    void processAsymmetric (int channel, float* samples, int numSamples,
                            const float* G, const float* k1, const float* k2, int iterations) noexcept;

    /** Symmetric stages in cascade over one or two channels, in place: the same result as
        running each stage over the whole block in turn, computed as a wavefront (stage s
        on sample i while stage s + 1 is on sample i - 1, both channels together) so that the
        independent Newton chains overlap in the processor. G is one value when perSample
        is false, else one per sample. */
    static void processSymmetricCascade (MuffStage* stages, int numStages, float* const* channels, int numChannels,
                                         int numSamples, const float* G, bool perSample, int iterations) noexcept;

    float getSolution (int channel) const noexcept { return V[(size_t) channel]; }
    float getHistory (int channel) const noexcept { return c[(size_t) channel]; }
    float getSampleRate() const noexcept { return fs; }

private:
    template <int S, int C, int N, bool perSample>
    static void runCascade (MuffStage* stages, float* const* channels, int numSamples, const float* G) noexcept;

    template <int N, bool perSample>
    void runSymmetric (int channel, float* samples, int numSamples, const float* G) noexcept;
    template <int N, bool perSample>
    void runAsymmetric (int channel, float* samples, int numSamples,
                        const float* G, const float* k1, const float* k2) noexcept;

    std::array<MuffSection, maxChannels> coupling;
    float fs = 48000.0f;
    std::array<float, maxChannels> V {};
    std::array<float, maxChannels> c {};
};

} // namespace gsc
