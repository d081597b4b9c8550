/*
 * Drives the ZenDrive and BaxandallEQ blocks with extreme input at six sample rates and asserts
 * that every output sample is finite with magnitude under 100. At each rate both controls are set
 * to 1 before prepare. One buffer of 100 ms is then rendered through four signals in turn (10 V
 * sine, ±10 V steps, uniform noise, a constant 1e-40), each starting from the state the previous
 * one left, and a control sweep follows. One block instance per case is reused across all rates
 * and channel counts.
 */
#include "BlockRender.h"
#include "DspMeasure.h"
#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/ZenDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
/** A wave digital filter block and its two controls, both driven to their ends and then
    swept at audio rate. */
struct CircuitCase
{
    const char* name;
    std::function<std::unique_ptr<gsc::EffectBase>()> make;
    const char* controlA;
    const char* controlB;
    double sineHz;
    // Seeds both the noise and the random control values, so each case's run repeats exactly.
    juce::int64 seed;
};

const CircuitCase circuitCases[] {
    { "ZenDrive", [] { return std::make_unique<gsc::ZenDrive> (nullptr); }, "gain", "voice", 100.0, 21 },
    { "BaxandallEQ", [] { return std::make_unique<gsc::BaxandallEQ> (nullptr); }, "bass", "treble", 60.0, 9 },
};
} // namespace

// 10 V sines, +-10 V DC steps, full-scale noise, denormal-level input and both controls
// swept every 16 samples: never a non-finite sample, never a peak of 100, at every rate.
TEST (CircuitBlocks, HostileInputStaysFiniteAndBounded)
{
    juce::ScopedNoDenormals noDenormals;
    for (const auto& c : circuitCases)
    {
        SCOPED_TRACE (c.name);
        juce::Random rng (c.seed);
        auto block = c.make();
        for (double fs : { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
            for (int channels : { 1, 2 })
            {
                // Stereo runs only at 44.1 and 192 kHz. That gives eight rate and channel runs per
                // case instead of twelve.
                if (channels == 2 && fs != 44100.0 && fs != 192000.0)
                    continue; // the pool's wake-ups make stereo slow to test; two rates suffice
                kgtest::setParam (*block, c.controlA, 1.0f);
                kgtest::setParam (*block, c.controlB, 1.0f);
                block->prepare (fs, 512);
                // n is 100 ms of samples, for example 4800 at 48 kHz. Every render uses 512 as its
                // block size, the size passed to prepare.
                const int n = (int) (fs * 0.1);
                std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) n));
                // check scans every channel of x after a render. An ASSERT inside a lambda returns
                // only from the lambda, so a failure stops the rest of that scan but not the test.
                const auto check = [&] (const char* what) {
                    for (const auto& ch : x)
                        for (float y : ch)
                        {
                            ASSERT_TRUE (std::isfinite (y)) << what << " fs " << fs;
                            ASSERT_LT (std::abs (y), 100.0f) << what << " fs " << fs;
                        }
                };
                for (auto& ch : x)
                    ch = kgtest::sine (10.0, c.sineHz, fs, n);
                kgtest::renderBlock (*block, x, 512);
                check ("10 V sine");
                for (auto& ch : x)
                    for (int i = 0; i < n; ++i)
                        ch[(size_t) i] = (i / 997) % 2 ? 10.0f : -10.0f;
                kgtest::renderBlock (*block, x, 512);
                check ("DC steps");
                for (auto& ch : x)
                    for (auto& v : ch)
                        v = rng.nextFloat() * 2.0f - 1.0f;
                kgtest::renderBlock (*block, x, 512);
                check ("noise");
                // 1e-40 is below the smallest normal float (about 1.18e-38), so this feeds a
                // constant denormal input.
                for (auto& ch : x)
                    std::fill (ch.begin(), ch.end(), 1.0e-40f);
                kgtest::renderBlock (*block, x, 512);
                check ("denormals");
                // Controls swept through their range every 16 samples.
                juce::AudioBuffer<float> buffer (channels, 16);
                // The sweep covers n / 5 samples (20 ms) in 16-sample buffers. Before each buffer,
                // each control gets a new random value in [0, 1). The input is a 3.0-amplitude
                // sine that continues across buffers through start + i.
                for (int start = 0; start < n / 5; start += 16)
                {
                    kgtest::setParam (*block, c.controlA, rng.nextFloat());
                    kgtest::setParam (*block, c.controlB, rng.nextFloat());
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 16; ++i)
                            buffer.setSample (ch, i, 3.0f * std::sin (0.03f * (float) (start + i)));
                    block->process (buffer);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 16; ++i)
                        {
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "sweep fs " << fs;
                            ASSERT_LT (std::abs (buffer.getSample (ch, i)), 100.0f) << "sweep fs " << fs;
                        }
                }
            }
    }
}
