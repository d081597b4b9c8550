/*
 * Checks five tone blocks against non-finite or huge input, and checks how they are registered by
 * type UID. blockCases holds factories, so every case and poison value gets a fresh block. The
 * recovery test settles each block on a tone, slips one bad sample into each channel, then
 * requires finite, non-silent output after 200 clean blocks. The registry test checks what create
 * returns for each UID, and that the DC blocker is not registered.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BlockMeasure.h"
#include "pedalboard/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/DCBlocker.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"

using namespace blocktest;

namespace
{
struct BlockCase
{
    const char* name;
    std::function<std::unique_ptr<gsc::EffectBase>()> make;
};

const std::vector<BlockCase>& blockCases()
{
    // The static vector is built once, on the first call, and shared by every later test that
    // calls this.
    static const std::vector<BlockCase> cases {
        { "Gate", [] { return std::make_unique<gsc::Gate> (nullptr); } },
        { "DCBlocker", [] { return std::make_unique<gsc::DCBlocker>(); } },
        { "TrebleBooster", [] { return std::make_unique<gsc::TrebleBooster> (nullptr); } },
        { "BigMuffTone", [] { return std::make_unique<gsc::BigMuffTone> (nullptr); } },
        { "StateVariableFilter", [] { return std::make_unique<gsc::StateVariableFilter> (nullptr); } },
    };
    return cases;
}
} // namespace

TEST (ToneBlocks, RecoverAfterNonFiniteInput)
{
    // A NaN or infinity that reaches a block must not stay in its state: once the input
    // is clean again the output is too, and the block still passes signal.
    juce::ScopedNoDenormals noDenormals;
    for (const auto& c : blockCases())
        for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
        {
            auto block = c.make();
            block->prepareNode (48000, 128);
            juce::AudioBuffer<float> buffer (2, 128);
            int n = 0;
            // n keeps counting across calls, so the sine runs on without a break from one block to
            // the next.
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
            // The poison lands at a different sample in each channel, at 17 and at 90.
            buffer.setSample (0, 17, poison);
            buffer.setSample (1, 90, poison);
            block->processNode (buffer);

            // 200 blocks of 128 samples at 48 kHz give about 0.53 s of clean tone to recover in.
            for (int blk = 0; blk < 200; ++blk)
            {
                fillTone();
                block->processNode (buffer);
            }
            EXPECT_TRUE (allFinite (buffer)) << c.name << " after " << poison;
            // A magnitude above 0.01 on channel 0 shows the block still passes signal after the
            // poison.
            EXPECT_GT (buffer.getMagnitude (0, 128), 0.01f) << c.name << " after " << poison;
        }
}

TEST (ToneBlocks, RegisteredUnderTheirTypeUids)
{
    const auto& registry = gsc::EffectTypeRegistry::getInstance();
    // typeTag is a null pointer used only to carry the block type for the dynamic_cast.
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
