#include <benchmark/benchmark.h>

#include "product/GrindstoneProcessor.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

// The worst block around an event a user or host can cause, against the block's own duration
// (48 kHz, 512 samples, stereo). Target: at most 0.5 of the duration, so that the block holding
// the event is never late. The steady block is reported beside it. Timed in the process's CPU
// time, which counts the channel renderer's workers and not other processes' load.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

enum Event
{
    steady,
    oversamplingSwitch,
    fuzzModeChange,
    safetyCheckReset
};

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

void worstBlockAroundEvent (benchmark::State& state)
{
    const auto event = (Event) state.range (0);
    GrindstoneProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto* osFactor = findParameter (processor, "os_factor");
    auto* fuzzMode = findParameter (processor, "mode");
    if (osFactor == nullptr || fuzzMode == nullptr)
    {
        state.SkipWithError ("parameter missing");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto timedBlock = [&] (bool poison) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.03 * (phase + i)));
        phase += blockSize;
        if (poison)
            buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        const auto start = processCpuSeconds();
        processor.processBlock (buffer, midi);
        return processCpuSeconds() - start;
    };

    double worst = 0.0, total = 0.0;
    int toggle = 0;
    for (auto _ : state)
    {
        // The host's write arrives between blocks; the block after it does the work.
        bool poison = false;
        if (event == oversamplingSwitch)
            osFactor->setValueNotifyingHost ((toggle++ % 2) == 0 ? osFactor->convertTo0to1 (1.0f) : 0.0f);
        else if (event == fuzzModeChange)
            fuzzMode->setValueNotifyingHost (fuzzMode->convertTo0to1 ((float) (toggle++ % 4)));
        else if (event == safetyCheckReset)
            poison = true;

        double seconds = timedBlock (poison);
        seconds = std::max (seconds, timedBlock (false)); // the block after it, too
        worst = std::max (worst, seconds);
        total += seconds;
        state.SetIterationTime (seconds);
    }
    state.counters["worst_of_duration"] = worst / blockSeconds;
    state.counters["mean_of_duration"] = total / (double) state.iterations() / blockSeconds;
}
} // namespace

BENCHMARK (worstBlockAroundEvent)
    ->ArgName ("event")
    ->DenseRange (steady, safetyCheckReset)
    ->UseManualTime()
    ->Iterations (40)
    ->Unit (benchmark::kMillisecond);
