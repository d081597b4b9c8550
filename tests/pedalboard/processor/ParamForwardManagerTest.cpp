/*
 * Tests how ParamForwardManager gives each block in an EffectsChain a group of forwarding slots,
 * here 500 slots on a CommonParameterHost. Blocks are added and removed through AddOrRemoveEffect
 * actions, and the tests read slot names and targets to see which group each block holds. A group
 * is twelve slots wide. A block keeps a stored index that is valid and free, otherwise it takes
 * the lowest free group, and when every group is taken it is left with -1.
 */
#include <gtest/gtest.h>

#include "CommonParameterHost.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/processor/ParamForwardManager.h"
#include "plugin_base/params/GainDBParameter.h"

namespace
{
// A block with a chosen number of named parameters after its on_off switch.
class NamedBlock : public gsc::EffectBase
{
public:
    explicit NamedBlock (int extraParameters) : EffectBase ("Drive", makeList (extraParameters), nullptr) {}

    static ParameterList makeList (int extra)
    {
        auto list = createOnOffParameterList();
        for (int i = 0; i < extra; ++i)
            kvb::ParamUtils::addGainDBParameter (list, { "p" + juce::String (i), 0 }, "P" + juce::String (i), -10.0f, 10.0f, 0.0f, -1000.0f);
        return list;
    }

    int getCategory() const override { return utility; }
    juce::String getTypeUid() const override { return "NAMED"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}
};

struct GenericForwardingTest : ::testing::Test
{
    NamedBlock* add (int extra, int storedIndex = -1)
    {
        auto block = std::make_unique<NamedBlock> (extra);
        // Set before the add, so the manager sees the index the way it would on a restore; -1
        // stands for no group.
        block->setForwardingSlotIndex (storedIndex);
        auto* raw = block.get();
        EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveEffect> (chain, std::move (block))));
        return raw;
    }

    // On an undo manager, so the removed block lives on in its action as it would for an undo.
    void remove (gsc::EffectBase* block)
    {
        EXPECT_TRUE (gsc::EffectsChain::perform (&undoManager, std::make_unique<gsc::AddOrRemoveEffect> (chain, block)));
    }

    // A slot's display name, cut to 100 characters.
    juce::String name (int slot) { return manager.getSlot (slot)->getName (100); }

    CommonParameterHost host;
    gsc::EffectsChain chain { host.tree, [] (int) {} };
    juce::UndoManager undoManager;
    gsc::ParamForwardManager manager { host, chain, 500, &gsc::ParamForwardManager::defaultParameterId };
};
} // namespace

TEST_F (GenericForwardingTest, SlotsAreNamedAfterTheFrameworksScheme)
{
    EXPECT_EQ (manager.getSlot (0)->getParameterID(), "forward_param_0");
    EXPECT_EQ (manager.getSlot (499)->getParameterID(), "forward_param_499");
    EXPECT_EQ (manager.getSlot (499)->getVersionHint(), 100);
    EXPECT_EQ (name (17), "Unused");
}

TEST_F (GenericForwardingTest, BlocksTakeTheLowestFreeGroupAndGiveItBack)
{
    add (2);
    add (2);
    auto* third = add (3);
    EXPECT_EQ (third->getForwardingSlotIndex(), 2);
    // The third block holds group 2, which starts at slot 2 × 12 = 24. Its on_off is at 24 and P2
    // at 27, and slot 28 lies past its four parameters.
    EXPECT_EQ (name (24), "Drive2: On/Off");
    EXPECT_EQ (name (27), "Drive2: P2");
    EXPECT_EQ (name (28), "Unused");

    remove (third);
    EXPECT_FALSE (manager.isGroupInUse (2));
    EXPECT_EQ (name (24), "Unused");
    EXPECT_EQ (third->getForwardingSlotIndex(), 2); // kept for an undo or a restore

    // Group 2 is again the lowest free group, so the new block reuses it, and its P0 lands on slot
    // 25.
    auto* fourth = add (1);
    EXPECT_EQ (fourth->getForwardingSlotIndex(), 2);
    EXPECT_EQ (name (25), "Drive2: P0");
}

TEST_F (GenericForwardingTest, AStoredGroupIsKept)
{
    auto* block = add (1, 7);
    EXPECT_EQ (block->getForwardingSlotIndex(), 7);
    // Group 7 was free, so the block keeps it and its on_off lands on slot 7 × 12 = 84, while
    // group 0 stays unused.
    EXPECT_EQ (name (84), "Drive: On/Off");
    EXPECT_EQ (name (0), "Unused");
}

TEST_F (GenericForwardingTest, StoredIndicesOutsideTheGroupsOrTakenCountAsUnassigned)
{
    struct Case { int stored; int expected; };
    // Group 0 is taken by the first block below.
    const Case cases[] = { { 40, 1 }, { 1000, 1 }, { -5, 1 }, { 0, 1 } };
    for (const auto& c : cases)
    {
        auto* first = add (1, 0);
        auto* block = add (1, c.stored);
        EXPECT_EQ (block->getForwardingSlotIndex(), c.expected) << c.stored;
        EXPECT_EQ (manager.getSlot (0)->getTarget(), first->getParameters()[0]) << c.stored;
        // Both blocks are removed in every round, so the next case starts from an empty chain.
        remove (block);
        remove (first);
    }
}

TEST_F (GenericForwardingTest, AtMostTwelveParametersPerGroup)
{
    // Twenty parameters do not fit a twelve-slot group, so only on_off and P0 to P10 are
    // forwarded, ending at slot 11.
    auto* wide = add (20);
    auto* next = add (1);
    EXPECT_EQ (wide->getForwardingSlotIndex(), 0);
    EXPECT_EQ (name (11), "Drive: P10");
    EXPECT_EQ (next->getForwardingSlotIndex(), 1);
    EXPECT_EQ (name (12), "Drive1: On/Off"); // not overwritten by the wide block's 13th parameter
}

TEST_F (GenericForwardingTest, WhenAllGroupsAreTakenABlockGetsNoSlots)
{
    // Blocks with no extra parameters fill every group, which leaves the next block without one.
    for (int g = 0; g < gsc::ParamForwardManager::numGroups; ++g)
        add (0);
    auto* extra = add (1);
    EXPECT_EQ (extra->getForwardingSlotIndex(), -1);
    remove (extra); // finds no slot of its own and changes nothing
    EXPECT_TRUE (manager.isGroupInUse (39));
    // Group 39 still forwards its own block after the extra block is removed, so that removal
    // touched no other group's slots.
    EXPECT_EQ (name (12 * 39), "Drive39: On/Off");
}
