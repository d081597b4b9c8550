/*
 * The global allocation functions are replaced so that every operator new in this executable goes
 * through malloc or aligned_alloc. An allocation is counted only when a thread-local flag is set,
 * and the fixture sets that flag only around processBlock and around host parameter writes. The
 * fixture prepares the processor for stereo at 48 kHz with 512-sample blocks, warms it up, and
 * then zeroes the count. The single test then walks through oversampling settings, fuzz modes, a
 * NaN safety reset, a preset load and automation of every host parameter. After each stage it
 * reads and clears the counter, expecting zero.
 */
#include <gtest/gtest.h>

#include "pedalboard/graph/EffectsChain.h"
#include "product/GrindstoneProcessor.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Every heap allocation of this test executable passes through here; the ones made on a thread
// while it renders a block are counted.
namespace
{
// The flag is thread_local, so allocations made on other threads at the same time are not counted,
// even while a block renders.
thread_local bool countingAllocations = false;
// Atomic because any thread may reach allocate. A relaxed increment is enough, since the test only
// reads the total after rendering.
std::atomic<int> audioThreadAllocations { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations)
        audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
    // Zero-byte requests become one byte, so a null return from malloc can only mean failure,
    // which throws bad_alloc as operator new requires.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up.
    // For example, 10 bytes at alignment 16 gives (10 + 15) / 16 * 16 = 16. The alignment is
    // raised to at least the size of a pointer.
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
// Every delete form calls std::free, which matches both malloc and aligned_alloc, so any new above
// can be released by any delete.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The product processor, prepared in stereo; every block is rendered as the host's audio thread
// would, with the allocation counter on.
struct AudioThreadAllocations : ::testing::Test
{
    AudioThreadAllocations()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, blockSize);
        render (4); // first blocks: whatever a fresh graph does once is not an event's
        // Anything allocated during preparation and the warm-up blocks is discarded from the
        // count.
        audioThreadAllocations = 0;
    }

    void render (int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Both channels get a sine at 0.05 radians per sample, with channel 1 shifted by one
            // radian.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (phase + i) + c));
            // The phase carries across blocks, so consecutive blocks join without a jump.
            phase += blockSize;
            countingAllocations = true;
            processor.processBlock (buffer, midi);
            countingAllocations = false;
        }
    }

    /** A host write on the audio thread, as a VST3 host's automation arrives. */
    void automate (juce::AudioProcessorParameter& p, float value)
    {
        // Host automation is counted as well, since it arrives on the audio thread.
        countingAllocations = true;
        p.setValueNotifyingHost (value);
        countingAllocations = false;
    }

    juce::AudioProcessorParameter* hostParameter (const juce::String& id)
    {
        // Only parameters that carry an ID can match; the first whose paramID equals `id` is
        // returned, else nullptr.
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p;
        return nullptr;
    }

    GrindstoneProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
};
} // namespace

TEST_F (AudioThreadAllocations, NoEventAUserOrHostCanCauseAllocates)
{
    render (8);
    // Once warmed up, rendering alone must not allocate; exchange (0) also clears the count for
    // the next stage.
    EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << "steady render";

    auto* factor = hostParameter ("os_factor");
    auto* mode = hostParameter ("os_mode");
    ASSERT_TRUE (factor != nullptr && mode != nullptr);
    // Every mode and factor pair is tried twice. A normalised value is step / (steps - 1); with
    // three steps this gives 0, 0.5 and 1.
    for (int m = 0; m < mode->getNumSteps(); ++m)
        for (int f = 0; f < factor->getNumSteps(); ++f)
            for (int twice = 0; twice < 2; ++twice)
            {
                automate (*mode, (float) m / (float) juce::jmax (1, mode->getNumSteps() - 1));
                automate (*factor, (float) f / (float) (factor->getNumSteps() - 1));
                render (2);
                // Going back to factor 0 and rendering again makes each case switch out of the
                // factor as well as into it.
                automate (*factor, 0.0f);
                render (2);
                EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << "oversampling mode " << m << ", factor " << f;
            }
    automate (*mode, 0.0f);

    auto* fuzzMode = hostParameter ("mode");
    ASSERT_NE (fuzzMode, nullptr);
    for (int step = 0; step < fuzzMode->getNumSteps(); ++step)
    {
        automate (*fuzzMode, (float) step / (float) juce::jmax (1, fuzzMode->getNumSteps() - 1));
        render (2);
        EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << "fuzz mode " << step;
    }

    // A tripped safety check clears the block and resets every block's state.
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    // processBlock is called directly, because render would overwrite the NaN with the sine.
    countingAllocations = true;
    processor.processBlock (buffer, midi);
    countingAllocations = false;
    render (3);
    EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << "safety-check reset";

    // A preset load rebuilds the graph on the message thread; the audio thread then renders it.
    auto* presets = processor.getPresetManager();
    ASSERT_GT (presets->getNumPresets(), 1);
    // The preset load and the deferred graph work run with counting off, as message-thread work.
    // Only the renders that follow must not allocate.
    presets->loadPresetAt (1);
    processor.getEffectsChain()->runDeferredWork();
    render (3);
    EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << "preset load";

    // Automation of every host parameter, a few values each, between blocks.
    const auto& params = processor.getParameters();
    // The loop below is meant to cover exactly 24 host parameters, so a change in that count fails
    // here first.
    ASSERT_EQ (params.size(), 24);
    for (auto* p : params)
    {
        for (float v : { 0.9f, 0.1f, 0.6f })
        {
            automate (*p, v);
            render();
        }
        // Each parameter's three writes and renders are checked together, labelled with its name.
        EXPECT_EQ (audioThreadAllocations.exchange (0), 0) << p->getName (64);
    }
}
