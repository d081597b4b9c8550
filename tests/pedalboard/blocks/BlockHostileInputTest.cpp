#include "support/BlockHarness.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/DCBlocker.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <limits>
#include <set>

// Every block the chain can hold, under input no instrument produces: at every host rate and
// oversampling factor, with its controls at their ends, swept at audio rate and set at random,
// the output stays finite and bounded. The blocks come from the registry, so a new block is
// covered by registering it.
namespace
{
/** A drive circuit clips: its output stays below the processor's safety limit. A linear block
    may boost a 10 V input by its largest gain (+30 dB gives 316); past 1000 it is unstable. */
float outputLimitOf (const gsc::EffectBase& block)
{
    return block.getCategory() == gsc::EffectBase::driveCircuit ? 100.0f : 1000.0f;
}

struct BlockUnderTest
{
    std::string name;
    std::function<std::unique_ptr<gsc::EffectBase>()> make;
};

/** A test name from the block's class: "gsc::ZenDrive" gives "ZenDrive". */
std::string classNameOf (const gsc::EffectBase& block)
{
    int status = 0;
    auto* demangled = abi::__cxa_demangle (typeid (block).name(), nullptr, nullptr, &status);
    std::string name = demangled != nullptr ? demangled : typeid (block).name();
    std::free (demangled);
    const auto colons = name.rfind ("::");
    return colons == std::string::npos ? name : name.substr (colons + 2);
}

std::vector<BlockUnderTest> blocksUnderTest()
{
    std::vector<BlockUnderTest> blocks;
    for (const auto& [uid, info] : gsc::EffectTypeRegistry::getInstance().getEntries())
    {
        const auto factory = info.factory;
        blocks.push_back ({ classNameOf (*factory (nullptr)), [factory] { return factory (nullptr); } });
    }
    // The DC blocker lives inside the overdrive and is never created from stored state.
    blocks.push_back ({ "DCBlocker", [] { return std::make_unique<gsc::DCBlocker>(); } });
    return blocks;
}

struct Signal
{
    const char* name;
    std::function<float (int, double)> sample; // sample index, rate
};

float sineAt (double amplitude, double hz, int i, double fs)
{
    return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / fs));
}

const Signal signals[] = {
    { "10 V 100 Hz", [] (int i, double fs) { return sineAt (10.0, 100.0, i, fs); } },
    { "10 V 60 Hz", [] (int i, double fs) { return sineAt (10.0, 60.0, i, fs); } },
    { "10 V 7 kHz", [] (int i, double fs) { return sineAt (10.0, 7000.0, i, fs); } },
    { "10 V steps every 997 samples", [] (int i, double) { return (i / 997) % 2 ? 10.0f : -10.0f; } },
    { "10 V steps every 10 ms", [] (int i, double fs) { return ((int) (i / (0.01 * fs)) % 2 == 0) ? 10.0f : -10.0f; } },
    { "full-scale noise", [] (int i, double) { return juce::Random ((juce::int64) i * 7919).nextFloat() * 2.0f - 1.0f; } },
    { "denormals", [] (int i, double) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f; } },
    { "1e-40", [] (int, double) { return 1.0e-40f; } },
};

/** Parameters whose change restarts the circuit's settling: moved once per 4096 samples. */
const std::set<juce::String> slowParameters { "n_stages" };

struct Control
{
    juce::RangedAudioParameter* parameter;
    bool slow;
};

/** Every parameter of the block but its on/off switch: a bypassed block tests nothing. */
std::vector<Control> controlsOf (gsc::EffectBase& block)
{
    std::vector<Control> controls;
    auto& tree = block.getParameterTree();
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (tree.getRawParameterValue (ranged->getParameterID()) != block.getOnOffValue())
                controls.push_back ({ ranged, slowParameters.count (ranged->getParameterID()) > 0 });
    return controls;
}

/** The block's output, rendered in blocks of sub samples, stays finite and bounded while
    setControls moves the controls before each block. */
void expectBounded (gsc::EffectBase& block, const Signal& signal, double fs, int channels, int n, int sub,
                    const std::function<void (int)>& setControls)
{
    const float limit = outputLimitOf (block);
    std::vector<std::vector<float>> part ((size_t) channels, std::vector<float> ((size_t) sub));
    for (int start = 0; start < n; start += sub)
    {
        setControls (start);
        for (auto& ch : part)
            for (int i = 0; i < sub; ++i)
                ch[(size_t) i] = signal.sample (start + i, fs);
        kgtest::render (block, part, sub);
        for (const auto& ch : part)
            for (float v : ch)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < limit)
                    << signal.name << ", sample " << start << ": " << v;
    }
}

/** The hostile-input run of one block at every rate. */
void expectBoundedAtEveryRate (const BlockUnderTest& blockUnderTest)
{
    juce::Random rng (21);
    for (double hostRate : { 32000.0, 44100.0, 48000.0, 96000.0 })
        for (int factor : { 1, 2, 4, 8 })
            for (int channels : { 1, 2 })
            {
                const double fs = hostRate * factor;
                // The pool's wake-ups make stereo slow to test; two rates suffice.
                if (channels == 2 && fs != 44100.0 && fs != 192000.0)
                    continue;
                SCOPED_TRACE (blockUnderTest.name + " at " + std::to_string (fs) + " Hz, " + std::to_string (channels) + " channels");
                const int blockSize = 64 * factor;
                auto block = blockUnderTest.make();
                const auto controls = controlsOf (*block);

                // Every control at its top end: a tenth of a second of each signal.
                for (const auto& c : controls)
                    c.parameter->setValueNotifyingHost (1.0f);
                block->prepareNode (fs, blockSize);
                for (const auto& signal : signals)
                    expectBounded (*block, signal, fs, channels, (int) (0.1 * fs), blockSize, [] (int) {});

                // Every control swept through its range at audio rate, each at its own speed,
                // through every signal in turn, each from the state the last left.
                for (const auto& signal : signals)
                    expectBounded (*block, signal, fs, channels, (int) (0.02 * fs), 16, [&] (int start) {
                        const double phase = juce::MathConstants<double>::twoPi * 300.0 * start / fs;
                        for (size_t k = 0; k < controls.size(); ++k)
                            if (! controls[k].slow || start % 4096 == 0)
                                controls[k].parameter->setValueNotifyingHost (
                                    0.5f + 0.5f * (float) std::sin (phase * (1.0 + 0.37 * (double) k)));
                    });

                // Every control set at random every 16 samples under a 3 V sine.
                const Signal threeVolts { "3 V sine under random controls",
                                          [] (int i, double) { return 3.0f * std::sin (0.03f * (float) i); } };
                expectBounded (*block, threeVolts, fs, channels, (int) (0.02 * fs), 16, [&] (int start) {
                    for (const auto& c : controls)
                        if (! c.slow || start % 4096 == 0)
                            c.parameter->setValueNotifyingHost (rng.nextFloat());
                });
            }
}

} // namespace

// Blocks are made only inside the tests: a block made before JUCE is initialised would start
// its singletons on the wrong thread.
TEST (BlockHostileInput, EveryRegisteredBlockStaysFiniteAndBoundedAtEveryRate)
{
    juce::ScopedNoDenormals noDenormals;
    for (const auto& block : blocksUnderTest())
        expectBoundedAtEveryRate (block);
}

TEST (BlockHostileInput, FiltersRecoverFromNonFiniteInputByThemselves)
{
    // A NaN or infinity that reaches a filter or utility block must not stay in its state: once
    // the input is clean again the output is too, and the block still passes signal. Drive
    // circuits and the wave digital tone stack keep it until the chain's safety check prepares
    // them again (BlockRecovery).
    juce::ScopedNoDenormals noDenormals;
    for (const auto& blockUnderTest : blocksUnderTest())
    {
        if (blockUnderTest.make()->getCategory() == gsc::EffectBase::driveCircuit || blockUnderTest.name == "BaxandallEQ")
            continue;
        SCOPED_TRACE (blockUnderTest.name);
        for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
        {
            auto block = blockUnderTest.make();
            block->prepareNode (48000, 128);
            juce::AudioBuffer<float> buffer (2, 128);
            int n = 0;
            auto fillTone = [&]
            {
                for (int i = 0; i < 128; ++i, ++n)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.06f * (float) n));
            };

            for (int blk = 0; blk < 40; ++blk)
            {
                fillTone();
                block->processNode (buffer);
            }
            fillTone();
            buffer.setSample (0, 17, poison);
            buffer.setSample (1, 90, poison);
            block->processNode (buffer);

            for (int blk = 0; blk < 200; ++blk)
            {
                fillTone();
                block->processNode (buffer);
            }
            EXPECT_TRUE (kgtest::allFinite (buffer)) << "after " << poison;
            EXPECT_GT (buffer.getMagnitude (0, 128), 0.01f) << "after " << poison;
        }
    }
}

TEST (ToneBlocks, RegisteredUnderTheirTypeUids)
{
    const auto& registry = gsc::EffectTypeRegistry::getInstance();
    auto check = [&] (const char* uid, auto* typeTag, int category)
    {
        using Block = std::remove_pointer_t<decltype (typeTag)>;
        auto block = registry.create (uid, nullptr);
        ASSERT_NE (block, nullptr) << uid;
        EXPECT_NE (dynamic_cast<Block*> (block.get()), nullptr) << uid;
        EXPECT_EQ (block->getTypeUid(), uid);
        EXPECT_EQ (block->getCategory(), category);
        EXPECT_EQ (block->getName(), juce::String());
    };
    check ("6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9", (gsc::Gate*) nullptr, 0);
    check ("3E502513-543D-4D45-92BA-CC53CF21E952", (gsc::TrebleBooster*) nullptr, 2);
    check ("FAD8DF73-921A-405F-94F7-495C48440AA5", (gsc::BigMuffTone*) nullptr, 2);
    check ("77AF8C36-B449-4CB9-9557-7A14C2C2E0DE", (gsc::StateVariableFilter*) nullptr, 2);

    // The DC blocker lives inside the overdrive and is never created from stored state.
    EXPECT_EQ (registry.find ("7443B15A-B104-477B-A5FE-FE3939512E8F"), nullptr);
    EXPECT_EQ (gsc::DCBlocker().getCategory(), 6);
}
