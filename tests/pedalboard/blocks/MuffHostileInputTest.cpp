#include "MuffBlockSetup.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/MuffClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Both fuzz blocks under input no instrument produces, at every host rate and oversampling
// factor, with every control swept through its range at audio rate: the output must stay
// finite and below the processor's safety limit of 100.
namespace
{
constexpr float safetyLimit = 100.0f;

struct Signal
{
    const char* name;
    std::function<float (int, double)> sample;  // sample index, rate
};

const Signal signals[] = {
    { "10 V 100 Hz", [] (int i, double fs) { return 10.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / fs); } },
    { "10 V 7 kHz", [] (int i, double fs) { return 10.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 7000.0 * i / fs); } },
    { "DC steps", [] (int i, double fs) { return ((int) (i / (0.01 * fs)) % 2 == 0) ? 10.0f : -10.0f; } },
    { "full-scale noise", [] (int i, double) { return juce::Random ((juce::int64) i * 7919).nextFloat() * 2.0f - 1.0f; } },
    { "denormals", [] (int i, double) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f; } },
};

struct Sweep
{
    const char* id;
    float lo, hi;
    bool slow;  // a change of the stage count settles the circuit, so it moves per 4096 samples
};

void runHostile (const std::function<std::unique_ptr<gsc::EffectBase>()>& make, const std::vector<Sweep>& sweeps)
{
    for (double hostRate : { 32000.0, 44100.0, 48000.0, 96000.0 })
        for (int factor : { 1, 2, 4, 8 })
        {
            const double fs = hostRate * factor;
            const int blockSize = 64 * factor;
            const int n = (int) (0.02 * fs);
            // One block per rate takes every signal in turn, each from the state the last left.
            auto block = make();
            block->prepareNode (fs, blockSize);
            for (const auto& signal : signals)
            {
                std::vector<float> x ((size_t) blockSize);
                const int sub = 16;  // controls move every 16 samples: audio-rate sweeps
                for (int start = 0; start < n; start += sub)
                {
                    const double phase = 2.0 * juce::MathConstants<double>::pi * 300.0 * start / fs;
                    for (size_t k = 0; k < sweeps.size(); ++k)
                    {
                        const auto& s = sweeps[k];
                        if (s.slow && start % 4096 != 0)
                            continue;
                        const float t = 0.5f + 0.5f * (float) std::sin (phase * (1.0 + 0.37 * (double) k));
                        muff_blocks::set (*block, s.id, s.lo + (s.hi - s.lo) * t);
                    }
                    for (int i = 0; i < sub; ++i)
                        x[(size_t) i] = signal.sample (start + i, fs);
                    std::vector<float> part (x.begin(), x.begin() + sub);
                    muff_blocks::render (*block, part, sub);
                    for (float v : part)
                        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < safetyLimit)
                            << signal.name << " at " << fs << " Hz: " << v;
                }
            }
        }
}
} // namespace

TEST (MuffHostileInput, DriveStaysFiniteAndBounded)
{
    runHostile ([] { return std::make_unique<gsc::BigMuffDrive> (nullptr); },
                { { "sustain", 0, 1, false }, { "harmonics", 0, 1, false }, { "smoothing", -1, 1, false },
                  { "level", 0, 1, false }, { "high_q", 0, 1, false }, { "n_stages", 0, 3, true } });
}

TEST (MuffHostileInput, ClipperStaysFiniteAndBounded)
{
    runHostile ([] { return std::make_unique<gsc::MuffClipper> (nullptr); },
                { { "sustain", 0, 1, false }, { "harmonics", 0, 1, false }, { "smoothing", -1, 1, false },
                  { "clip1", -1, 1, false }, { "clip2", -1, 1, false }, { "level", 0, 1, false },
                  { "high_q", 0, 1, false } });
}
