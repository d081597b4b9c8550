// A host that prepares the plug-in on one thread while another thread is inside its process
// call: the sequence a VST2 host sends for a new rate or block size (effMainsChanged 0,
// effSetSampleRate, effSetBlockSize, effMainsChanged 1), or VST3's setActive (false),
// setupProcessing, setActive (true), looped with changing rates, block sizes and oversampling
// against a process loop that never pauses. Out of the formats' rules, and hosts do it.
//
//   plugin_prepare_race_child vst2|vst3 <module> <milliseconds>
//
// Prints "racing <ns>" (CLOCK_MONOTONIC) once both threads run, and a summary at the end.
// Exit codes: 0 every block came back finite and below the safety limit; 4 one did not; 5 (VST2)
// a block that ran wholly between the release and the prepare was not silence; 2 the module did
// not load or create; a signal is a crash. Plain C++, nothing of JUCE.
//
// The suite runs the VST2 race. The VST3 one is for a measurement by hand: JUCE's VST3 client
// replaces its own channel maps in every setupProcessing and setActive (true) while its process
// call reads them, before any code of the plug-in runs, and crashes now and then however the
// plug-in guards itself.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/PlainModuleHost.h"

namespace
{
constexpr int maxBlock = 2048;
constexpr double rates[] = { 44100.0, 96000.0, 48000.0, 22050.0, 88200.0 };
constexpr int blocks[] = { 512, 64, 2048, 128, 1024, 32 };
constexpr int oversamplingFactors = 5; // "Off", 2x, 4x, 8x, 16x
constexpr float safetyLimit = 100.0f;
// The sequences a race runs at least (the test asks for as many), and its longest run.
constexpr long minCycles = 5;
constexpr int maxMs = 30000;

long long monotonicNs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

/** Where the host's thread is in its sequence; the count goes up by one at each step, so
    count % 4 is 1 inside the release call, 2 between release and prepare (new rate, block size
    and oversampling), 3 inside the prepare call, 0 outside the sequence. */
std::atomic<unsigned> stage { 0 };
std::atomic<int> hostBlock { 512 };
std::atomic<long> blocksDone { 0 };
std::atomic<bool> stop { false };

/** What the audio thread saw. A block "met" the sequence when it was under way at the block's
    start or moved on while the block ran; "between" blocks ran wholly between the release and
    the prepare call. */
struct Tally
{
    long blocks = 0, met = 0, silent = 0, silentMet = 0, between = 0, silentBetween = 0, bad = 0;
    float peak = 0.0f;
};

/** Checks one processed block of `n` samples in two outputs. */
void tally (Tally& t, float* const* outs, int n, unsigned before, unsigned after)
{
    bool silent = true, bad = false;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float v = outs[c][i];
            silent = silent && v == 0.0f;
            bad = bad || ! std::isfinite (v) || std::abs (v) >= safetyLimit;
            t.peak = std::isfinite (v) ? std::max (t.peak, std::abs (v)) : t.peak;
        }
    const bool met = before % 4 != 0 || before != after;
    const bool between = before == after && before % 4 == 2;
    ++t.blocks;
    t.met += met ? 1 : 0;
    t.silent += silent ? 1 : 0;
    t.silentMet += silent && met ? 1 : 0;
    t.between += between ? 1 : 0;
    t.silentBetween += silent && between ? 1 : 0;
    if (bad && t.bad++ < 5)
        std::fprintf (stderr, "block %ld: a sample not finite or at the safety limit\n", t.blocks);
}

/** The host's audio thread: a 1 kHz tone of 0.3 peak in blocks of the size the host last set,
    one after another. `process` runs one block of n samples from ins into outs. */
template <typename Process>
Tally audioLoop (Process&& process)
{
    std::vector<float> in[2] { std::vector<float> (maxBlock), std::vector<float> (maxBlock) },
        out[2] { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
    float* ins[] { in[0].data(), in[1].data() };
    float* outs[] { out[0].data(), out[1].data() };
    Tally t;
    long phase = 0;
    while (! stop.load (std::memory_order_relaxed))
    {
        const int n = hostBlock.load();
        for (int i = 0; i < n; ++i, ++phase)
            in[0][(size_t) i] = in[1][(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) (phase % 48000) / 48000.0);
        // A block the plug-in leaves unwritten shows as not finite.
        for (auto& o : out)
            std::fill (o.begin(), o.begin() + n, std::nanf (""));
        const auto before = stage.load();
        process (ins, outs, n);
        tally (t, outs, n, before, stage.load());
        blocksDone.fetch_add (1);
    }
    return t;
}

/** Loops the host's sequence on this thread, release (cycle), change (cycle), prepare (cycle),
    against `process` on another thread until `ms` have passed and at least `minCycles` sequences
    have run (a loaded machine, or a sanitizer's build, may take longer than `ms` for a few; at
    most `maxMs` in all). With `silenceBetween`, every block that runs wholly between a release
    and the next prepare must be silence.

    After each prepare the host lets a block run that started after the prepare returned, before
    it releases again. Without that, JUCE's VST2 client may prepare a second time on the audio
    thread, beside the host's own calls: it does so when the first block after
    effMainsChanged (1) finds the effect released again, and its own buffers are then freed and
    rebuilt by two threads at once. */
template <typename Release, typename Change, typename Prepare, typename Process>
int race (int ms, bool silenceBetween, Release&& release, Change&& change, Prepare&& prepare, Process&& process)
{
    Tally t;
    std::thread audio ([&] { t = audioLoop (process); });
    std::printf ("racing %lld\n", monotonicNs());
    std::fflush (stdout);

    const auto start = monotonicNs();
    const auto end = start + (long long) ms * 1000000LL, lastEnd = start + (long long) maxMs * 1000000LL;
    long cycles = 0;
    const auto running = [&] { return monotonicNs() < (cycles < minCycles ? lastEnd : end); };
    // The effect was prepared when it was made: blocks run before the first release too.
    while (blocksDone.load() < 2 && running())
        std::this_thread::yield();
    while (running())
    {
        stage.fetch_add (1);
        release (cycles);
        stage.fetch_add (1);
        // Two blocks pass here, the second wholly between the release and the prepare.
        const auto released = blocksDone.load();
        change (cycles);
        while (blocksDone.load() < released + 2 && running())
            std::this_thread::yield();
        stage.fetch_add (1);
        prepare (cycles);
        stage.fetch_add (1);

        // The second of two blocks started after the prepare had returned.
        const auto prepared = blocksDone.load();
        while (blocksDone.load() < prepared + 2 && running())
            std::this_thread::yield();
        // Some prepares follow one another at once, others after blocks at the new settings.
        std::this_thread::sleep_for (std::chrono::milliseconds (cycles++ % 3));
    }
    stop = true;
    audio.join();

    std::printf ("%ld prepares, %ld blocks, %ld met a prepare, %ld silent (%ld of them met one), "
                 "%ld between release and prepare (%ld silent), %ld bad, peak %.3f\n",
                 cycles, t.blocks, t.met, t.silent, t.silentMet, t.between, t.silentBetween, t.bad, (double) t.peak);
    if (t.bad > 0)
        return 4;
    return silenceBetween && t.silentBetween != t.between ? 5 : 0;
}

//==============================================================================
int raceVst2 (const char* path, int ms)
{
    plainmodule::Vst2Round round;
    if (! round.create (path))
        return 2;
    auto* fx = round.effect;
    auto call = [fx] (VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt) { return fx->dispatcher (fx, opcode, index, value, nullptr, opt); };
    constexpr int inputMode = 1, factorParam = 5, modeParam = 6;
    fx->setParameter (fx, inputMode, 0.0f); // stereo

    const int result = race (
        ms,
        true,
        [&] (long) { call (effMainsChanged, 0, 0, 0.0f); },
        [&] (long cycle)
        {
            call (effSetSampleRate, 0, 0, (float) rates[cycle % std::size (rates)]);
            call (effSetBlockSize, 0, blocks[cycle % std::size (blocks)], 0.0f);
            fx->setParameter (fx, factorParam, (float) (cycle % oversamplingFactors) / (float) (oversamplingFactors - 1));
            fx->setParameter (fx, modeParam, (float) ((cycle / oversamplingFactors) % 2));
        },
        [&] (long cycle)
        {
            call (effMainsChanged, 0, 1, 0.0f);
            hostBlock = blocks[cycle % std::size (blocks)];
        },
        [fx] (float** ins, float** outs, int n) { fx->processReplacing (fx, ins, outs, n); });

    round.destroy();
    return result;
}

//==============================================================================
using namespace Steinberg;
using namespace Steinberg::Vst;

/** The id JUCE's VST3 client gives a parameter: its string id's 31-based hash, sign bit clear. */
std::uint32_t vst3ParamId (const char* id)
{
    std::uint32_t hash = 0;
    for (; *id != 0; ++id)
        hash = 31u * hash + (std::uint32_t) (unsigned char) *id;
    return hash & 0x7fffffffu;
}

/** One parameter's new value at the start of a block, as a host's automation delivers it. */
struct HostQueue final : IParamValueQueue
{
    tresult queryInterface (const TUID iid, void** obj) override
    {
        const bool known = std::memcmp (iid, plainmodule::paramValueQueueIid.bytes, 16) == 0;
        *obj = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    std::uint32_t getParameterId() override { return id; }
    std::int32_t getPointCount() override { return 1; }
    tresult getPoint (std::int32_t index, std::int32_t& offset, double& v) override
    {
        if (index != 0)
            return kNoInterface;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult addPoint (std::int32_t, double, std::int32_t&) override { return kNoInterface; }

    std::uint32_t id = 0;
    double value = 0.0;
};

/** The oversampling factor and mode the host thread asked for, handed to the next block. */
struct HostChanges final : IParameterChanges
{
    tresult queryInterface (const TUID iid, void** obj) override
    {
        const bool known = std::memcmp (iid, plainmodule::parameterChangesIid.bytes, 16) == 0;
        *obj = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    std::int32_t getParameterCount() override { return 2; }
    IParamValueQueue* getParameterData (std::int32_t index) override { return index >= 0 && index < 2 ? &queues[index] : nullptr; }
    IParamValueQueue* addParameterData (const std::uint32_t&, std::int32_t&) override { return nullptr; }

    /** Host thread. */
    void post (double factor, double mode)
    {
        pendingFactor = factor;
        pendingMode = mode;
        pending = true;
    }
    /** Audio thread: the changes for this block, or none. */
    IParameterChanges* take()
    {
        if (! pending.exchange (false))
            return nullptr;
        queues[0].value = pendingFactor;
        queues[1].value = pendingMode;
        return this;
    }

    HostQueue queues[2];
    std::atomic<double> pendingFactor { 0.0 }, pendingMode { 0.0 };
    std::atomic<bool> pending { false };
};

int raceVst3 (const char* path, int ms)
{
    plainmodule::Vst3Round round;
    if (! round.create (path))
        return 2;
    IAudioProcessor* processor = nullptr;
    if (round.component->queryInterface (plainmodule::audioProcessorIid.bytes, reinterpret_cast<void**> (&processor)) != kResultOk
        || processor == nullptr)
        return 2;

    // JUCE's client sizes its scratch channels for the largest block on every prepare and
    // reallocates them when that size changes, under a process call that may be using them: the
    // host here keeps the largest block as it is and varies only the blocks it sends.
    auto setup = [processor] (double rate)
    {
        ProcessSetup s { 0 /* real time */, 0 /* 32-bit */, maxBlock, rate };
        processor->setupProcessing (s);
    };
    round.component->setActive (0);
    // The main audio input and output, as a host switches them on.
    for (const std::int32_t direction : { 0, 1 })
        round.component->activateBus (0, direction, 0, 1);
    setup (48000.0);
    round.component->setActive (1);
    processor->setProcessing (1);

    HostChanges changes;
    changes.queues[0].id = vst3ParamId ("os_factor");
    changes.queues[1].id = vst3ParamId ("os_mode");
    std::uint32_t maxLatency = 0;

    const int result = race (
        ms,
        false,
        [&] (long)
        {
            processor->setProcessing (0);
            round.component->setActive (0);
        },
        [&] (long cycle)
        {
            setup (rates[cycle % std::size (rates)]);
            changes.post ((double) (cycle % oversamplingFactors) / (double) (oversamplingFactors - 1),
                          (double) ((cycle / oversamplingFactors) % 2));
        },
        [&] (long cycle)
        {
            round.component->setActive (1);
            processor->setProcessing (1);
            maxLatency = std::max (maxLatency, processor->getLatencySamples());
            hostBlock = blocks[cycle % std::size (blocks)];
        },
        [&] (float** ins, float** outs, int n)
        {
            AudioBusBuffers in {}, out {};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = ins;
            out.channelBuffers32 = outs;
            ProcessData data;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = changes.take();
            processor->process (data);
        });
    // Shows that the oversampling changes reached the plug-in.
    std::printf ("largest latency reported: %u samples\n", maxLatency);

    processor->setProcessing (0);
    processor->release();
    round.destroy();
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s vst2|vst3 <module> <milliseconds>\n", argv[0]);
        return 64;
    }
    const int ms = std::atoi (argv[3]);
    if (std::strcmp (argv[1], "vst2") == 0)
        return raceVst2 (argv[2], ms);
    if (std::strcmp (argv[1], "vst3") == 0)
        return raceVst3 (argv[2], ms);
    return 64;
}
