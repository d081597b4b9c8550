/*
 * Checks the forwarding layer that exposes fourteen host parameter slots after the processor's ten
 * common ones. Each slot is bound, through the forwardedParamDescs table, to a parameter of a
 * block in the effects chain. The fixture empties the chain, listens to the processor as a host
 * would, and adds blocks by type uid through AddOrRemoveEffect. addTableBlocks adds each distinct
 * type and instance pair from the table once and records the block's pointer. The tests cover slot
 * names before and after binding, unbinding on removal, host writes without echo, slider
 * attachments, restore notifications, and the Rampage switch's output offset measured through
 * processBlock.
 */
#include <gtest/gtest.h>

#include "framework/core/ParamIds.h"
#include "pedalboard/graph/AddOrRemoveConnection.h"
#include "pedalboard/graph/AddOrRemoveEffect.h"
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/EffectsChain.h"
#include "plugin_base/params/ForwardingParametersManager.h"
#include "product/ForwardedParamDesc.h"
#include "product/GrindstoneProcessor.h"

#include <set>

namespace
{
struct HostSide : juce::AudioProcessorListener
{
    // Counts parameter-change calls per host index, so a test can tell a single write from a write
    // plus an echo.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Only parameter-info changes are counted; other change kinds are ignored.
        if (d.parameterInfoChanged)
            ++infoChanges;
    }
    std::map<int, int> changes;
    int infoChanges = 0;
};

// The product processor with the table's blocks added to its graph, as the default
// preset's graph holds them.
struct ForwardingTest : ::testing::Test
{
    ForwardingTest()
    {
        // A new processor holds the default preset's graph; these tests build their own.
        chain().restoreStateXml (nullptr, juce::XmlElement ("effect_chain"), kvb::Version (1, 0, 0), false);
        // The listener is added after the chain is emptied, so that restore is not counted as a
        // host notification.
        processor.addListener (&host);
    }
    ~ForwardingTest() override { processor.removeListener (&host); }

    gsc::EffectsChain& chain() { return *processor.getEffectsChain(); }
    kvb::ForwardingParametersManager& manager() { return *processor.getForwardingManager(); }

    // Creates a block of the given type and adds it to the chain through perform, returning the
    // raw pointer once ownership has moved into the action. A failed create is reported and
    // returns nullptr.
    gsc::EffectBase* add (const char* uid)
    {
        auto block = gsc::EffectTypeRegistry::getInstance().create (uid, nullptr);
        EXPECT_NE (block, nullptr) << uid << " is not a registered block type";
        if (block == nullptr)
            return nullptr;
        auto* raw = block.get();
        EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveEffect> (chain(), std::move (block))));
        return raw;
    }

    void addTableBlocks()
    {
        // A set collapses rows that share a block, so each type and instance pair is added once;
        // pairs are visited sorted by uid and then instance.
        std::set<std::pair<std::string, int>> wanted;
        for (const auto& row : forwardedParamDescs)
            wanted.insert ({ row.blockTypeUid, row.blockInstance });
        for (const auto& [uid, inst] : wanted)
            blocks[{ uid, inst }] = add (uid.c_str());
    }

    GrindstoneProcessor processor;
    HostSide host;
    std::map<std::pair<std::string, int>, gsc::EffectBase*> blocks;
};
} // namespace

TEST_F (ForwardingTest, FourteenSlotsFollowTheTenCommonParametersAndReadUnused)
{
    const auto& params = processor.getParameters();
    // Ten common parameters come first, then one slot per table row, in table order.
    ASSERT_EQ (params.size(), 10 + 14);
    for (size_t i = 0; i < forwardedParamDescs.size(); ++i)
    {
        auto* slot = dynamic_cast<kvb::ForwardingParameter*> (params[10 + (int) i]);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->getParameterID(), forwardedParamDescs[i].hostParameterId);
        EXPECT_EQ (slot->getVersionHint(), 1);
        // With no blocks in the graph, every slot reports the name Unused.
        EXPECT_EQ (slot->getName (100), "Unused");
    }
}

TEST_F (ForwardingTest, EveryRowNamesARegisteredBlockAndOneOfItsParameters)
{
    for (const auto& row : forwardedParamDescs)
    {
        auto block = gsc::EffectTypeRegistry::getInstance().create (row.blockTypeUid, nullptr);
        ASSERT_NE (block, nullptr) << row.hostParameterId << ": " << row.blockTypeUid << " is not registered";
        // Checks the table itself: each row's block type exists in the registry and has the named
        // parameter.
        EXPECT_NE (block->getParameterTree().getParameter (row.blockParameterId), nullptr)
            << row.hostParameterId << ": the block has no parameter " << row.blockParameterId;
    }
}

TEST_F (ForwardingTest, TheGraphsBlocksShowTheFourteenNamesInOrder)
{
    addTableBlocks();
    for (size_t i = 0; i < forwardedParamDescs.size(); ++i)
    {
        const auto& row = forwardedParamDescs[i];
        // Once bound, each slot takes its row's display name.
        EXPECT_EQ (manager().getSlot ((int) i)->getName (100), juce::String (row.displayName)) << row.hostParameterId;
    }

    // The filter numbered 0 feeds the high-pass slots, the one numbered 1 the low-pass ones.
    auto* hpf = blocks[{ gsc::StateVariableFilter::typeUid, 0 }];
    auto* lpf = blocks[{ gsc::StateVariableFilter::typeUid, 1 }];
    ASSERT_TRUE (hpf != nullptr && lpf != nullptr);
    // Instance numbers decide which slots a filter feeds: 0 for the hpf rows, 1 for the lpf ones.
    EXPECT_EQ (hpf->getInstanceNumber(), 0);
    EXPECT_EQ (lpf->getInstanceNumber(), 1);
    EXPECT_EQ (manager().findParameter ("hpf_freq")->getTarget(), hpf->getParameterTree().getParameter ("freq"));
    EXPECT_EQ (manager().findParameter ("lpf_on")->getTarget(), lpf->getParameterTree().getParameter ("on_off"));
}

TEST_F (ForwardingTest, RemovingAnyBlockUnbindsAllFourteen)
{
    addTableBlocks();
    auto* gain = blocks[{ gsc::CleanGain::typeUid, 0 }];
    ASSERT_NE (gain, nullptr);
    // Passing the existing block, rather than a new one, makes the action remove it. Afterwards
    // all fourteen slots read Unused, not only the ones tied to the clean gain.
    EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveEffect> (chain(), gain)));
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (manager().getSlot (i)->getName (100), "Unused") << i;
}

TEST_F (ForwardingTest, HostWritesMoveTheBlockParameterWithoutAnEcho)
{
    addTableBlocks();
    // "Gain" drives the overdrive and "MakeUp" the clean gain.
    for (const char* hostId : { "gain", "level" })
    {
        auto* slot = manager().findParameter (hostId);
        ASSERT_NE (slot, nullptr);
        auto* target = slot->getTarget();
        ASSERT_NE (target, nullptr) << hostId;

        const auto index = slot->getParameterIndex();
        host.changes.clear();
        slot->setValueNotifyingHost (0.8f); // host automation, on the message thread
        EXPECT_FLOAT_EQ (target->getValue(), 0.8f) << hostId;
        // Exactly one change at the slot's index means the write to the target did not come back
        // as a second notification.
        EXPECT_EQ (host.changes[index], 1) << "only the host's own write, no echo: " << hostId;

        // The block's own control moves: the host hears it once, as a change of the slot.
        host.changes.clear();
        // A change on the block's own parameter updates the slot and reaches the host once, under
        // the slot's index.
        target->setValueNotifyingHost (0.2f);
        EXPECT_FLOAT_EQ (slot->getValue(), 0.2f);
        EXPECT_EQ (host.changes[index], 1) << hostId;
    }
}

TEST_F (ForwardingTest, AttachmentsBindForwardedIdsToTheForwardingTree)
{
    addTableBlocks();
    juce::Slider level, dryWet;
    // Attachments look ids up through the processor, so a forwarded id such as level reaches its
    // slot and a common id such as dry_wet reaches the processor's own tree.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> a (processor.createSliderAttachment ("level", level));
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> b (processor.createSliderAttachment ("dry_wet", dryWet));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    level.setValue (6.0, juce::sendNotificationSync); // dB, in the clean gain's range
    auto* gain = blocks[{ gsc::CleanGain::typeUid, 0 }]->getParameterTree().getParameter ("gain");
    // The target stores a normalised value; convertFrom0to1 turns it back into the 6 dB set on the
    // slider.
    EXPECT_NEAR (gain->convertFrom0to1 (gain->getValue()), 6.0f, 1e-3f);

    dryWet.setValue (0.25, juce::sendNotificationSync);
    auto* mix = processor.getParameterTree().getParameter (cmn::ParamIds::dryWet);
    EXPECT_NEAR (mix->getValue(), 0.25f, 1e-6f);
}

TEST_F (ForwardingTest, GraphRestoreTellsTheHostOnce)
{
    addTableBlocks();
    auto state = chain().createStateXml (false);
    ASSERT_NE (state, nullptr);
    host.infoChanges = 0;
    // Restoring a whole graph must notify the host once, not once per block, and the slots come
    // back bound with their names.
    chain().restoreStateXml (nullptr, *state, kvb::Version (1, 0, 0), false);
    EXPECT_EQ (host.infoChanges, 1);
    EXPECT_EQ (manager().findParameter ("level")->getName (100), "MakeUp");
}

TEST_F (ForwardingTest, RampageOffsetFollowsTheClipperMeasuredOnTheOutput)
{
    auto* clipper = add (gsc::MuffClipper::typeUid); // in the graph, not on the signal path
    ASSERT_NE (clipper, nullptr);
    // The offset is -3 as soon as the clipper is added, even though it is not connected to the
    // signal path.
    EXPECT_EQ (chain().getOutputOffset(), -3.0f); // its switch is on from the start
    // Connects input straight to output, so the signal passes only the chain's output stage and
    // the offset alone shows in the level.
    EXPECT_TRUE (gsc::EffectsChain::perform (nullptr, std::make_unique<gsc::AddOrRemoveConnection> (
        chain(), gsc::ConnectionInfo { &chain().getInputNode(), 0, &chain().getOutputNode(), 0 }, false)));
    auto* mode = processor.getParameterTree().getParameter (cmn::ParamIds::inMode);
    mode->setValueNotifyingHost (0.0f); // stereo

    processor.prepareToPlay (48000.0, 256);
    auto levelOf = [&]
    {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; k < 20; ++k) // let the output gain's 0.1 s ramp settle
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, 256);
            processor.processBlock (b, midi);
        }
        // The last sample of the last block, divided by the 0.5 input, gives the chain's gain in
        // dB: about -3 with Rampage on and 0 with it off.
        return juce::Decibels::gainToDecibels (b.getSample (0, 255) / 0.5f);
    };

    EXPECT_NEAR (levelOf(), -3.0f, 0.01f);
    auto* rampage = manager().findParameter ("rampage_on");
    // Turning the slot off reaches the clipper's switch and removes the offset.
    rampage->setValueNotifyingHost (0.0f); // the host turns Rampage off
    EXPECT_EQ (clipper->isOn(), false);
    EXPECT_NEAR (levelOf(), 0.0f, 0.01f);
    rampage->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (levelOf(), -3.0f, 0.01f);
    processor.releaseResources();
}
