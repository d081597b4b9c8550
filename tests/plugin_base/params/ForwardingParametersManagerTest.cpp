/*
 * Checks that the forwarding-parameters manager appends a fixed number of forwarding slots after
 * the plug-in's existing parameters, binds a run of slots to a block's parameters under a prefixed
 * name, and unbinds them again. Each test builds one ParameterOwner as the plug-in and another as
 * the block. It constructs the manager with a slot count and slotId, then drives it with
 * attachEffectParameters, clearTargets and the quiet-restore pair. What the host hears is observed
 * through the plug-in's infoChanges counter and ValueRecorder listeners on the slots.
 * runMessageLoop settles writes that wait for the message thread.
 */
#include <gtest/gtest.h>

#include "ParameterOwner.h"
#include "plugin_base/params/ForwardingParametersManager.h"
#include "plugin_base/params/GainDBParameter.h"

namespace
{
// Three parameters in a fixed order (on_off, gain, level), so a slot bound from base position 0
// maps to list indices 0, 1 and 2 in the tests below.
kvb::ParamUtils::ParameterList blockParameters()
{
    kvb::ParamUtils::ParameterList list;
    kvb::ParamUtils::addBoolParameter (list, { "on_off", 0 }, "On/Off", true);
    kvb::ParamUtils::addGainDBParameter (list, { "gain", 0 }, "Gain", -18.0f, 18.0f, 0.0f, -1000.0f);
    kvb::ParamUtils::addGainDBParameter (list, { "level", 0 }, "Level", -60.0f, 0.0f, -6.0f, -1000.0f);
    return list;
}

// Gives each slot a stable ID from its index, for example 3 gives "forward_param_3", all with
// version hint 100, which the first test reads back.
juce::ParameterID slotId (int i) { return { "forward_param_" + juce::String (i), 100 }; }

// A parameter that is not ranged, to see that such a slot stays unbound.
struct PlainParameter : juce::AudioProcessorParameter
{
    float getValue() const override { return 0; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0; }
    juce::String getName (int) const override { return "Plain"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0; }
};
} // namespace

TEST (ForwardingParametersManager, BuildsItsSlotsAfterTheExistingParameters)
{
    ParameterOwner plugin;
    // Bypass is added before the manager exists, so the five slots must land at indices 1 to 5 of
    // the plug-in's list, not 0 to 4.
    plugin.addParameter (new juce::AudioParameterBool ({ "bypass", 100 }, "Bypass", false));
    {
        // The inner scope destroys the manager while the plug-in, which owns the added slots, is
        // still alive.
        kvb::ForwardingParametersManager manager (plugin, 5, slotId);
        EXPECT_EQ (manager.getTree().state.getType().toString(), "fwd_params");
        ASSERT_EQ (plugin.getParameters().size(), 6);
        for (int i = 0; i < 5; ++i)
        {
            // Index i + 1 skips bypass; if anything but a forwarding slot sits there the cast
            // gives nullptr and the ASSERT ends the test.
            auto* p = dynamic_cast<kvb::ForwardingParameter*> (plugin.getParameters()[i + 1]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p, manager.getSlot (i));
            EXPECT_EQ (p->getParameterID(), "forward_param_" + juce::String (i));
            EXPECT_EQ (p->getVersionHint(), 100);
            EXPECT_EQ (p->getName (100), "Unused");
        }
        // findParameter answers only for the manager's own slots, not for parameters added before
        // it; getSlot one past the count gives nullptr.
        EXPECT_EQ (manager.findParameter ("forward_param_3"), manager.getSlot (3));
        EXPECT_EQ (manager.findParameter ("bypass"), nullptr);
        EXPECT_EQ (manager.getSlot (5), nullptr);
    }
}

TEST (ForwardingParametersManager, AttachesBlockParametersFromABasePosition)
{
    ParameterOwner plugin;
    ParameterOwner block { blockParameters() };
    kvb::ForwardingParametersManager manager (plugin, 30, slotId);

    // Slots 24.. take the block's parameters 0..; positions past the list stay as they are.
    manager.attachEffectParameters (24, 24 + 12, block.getParameters(), "Drive1", 24);
    // One attach that binds three slots raises a single information change, not one per slot.
    EXPECT_EQ (plugin.infoChanges.load(), 1);
    EXPECT_EQ (manager.getSlot (24)->getName (100), "Drive1: On/Off");
    EXPECT_EQ (manager.getSlot (25)->getName (100), "Drive1: Gain");
    EXPECT_EQ (manager.getSlot (26)->getName (100), "Drive1: Level");
    EXPECT_EQ (manager.getSlot (25)->getTarget(), block.param ("gain"));
    EXPECT_EQ (manager.getSlot (27)->getName (100), "Unused");
    EXPECT_EQ (manager.getSlot (23)->getName (100), "Unused");

    // An end of 100, past the 30 slots, is accepted: slots 25 and 26 unbind, 24 keeps its target,
    // and again only one information change is raised.
    manager.clearTargets (25, 100);
    EXPECT_EQ (plugin.infoChanges.load(), 2);
    EXPECT_EQ (manager.getSlot (24)->getName (100), "Drive1: On/Off");
    EXPECT_EQ (manager.getSlot (25)->getTarget(), nullptr);
    EXPECT_EQ (manager.getSlot (26)->getName (100), "Unused");
}

TEST (ForwardingParametersManager, NonRangedParameterLeavesItsSlotUnbound)
{
    ParameterOwner plugin;
    ParameterOwner block { blockParameters() };
    kvb::ForwardingParametersManager manager (plugin, 4, slotId);
    // Binds slot 0 first, so the next attach has a target to replace.
    manager.attachEffectParameters (0, 1, block.getParameters(), "", 0);
    ASSERT_NE (manager.getSlot (0)->getTarget(), nullptr);

    PlainParameter plain;
    juce::Array<juce::AudioProcessorParameter*> params { &plain };
    // A list entry that is not a RangedAudioParameter unbinds the slot rather than leaving the
    // previous target in place.
    manager.attachEffectParameters (0, 1, params, "", 0);
    EXPECT_EQ (manager.getSlot (0)->getTarget(), nullptr);
    EXPECT_EQ (manager.getSlot (0)->getName (100), "Unused");
}

TEST (ForwardingParametersManager, DestructionReleasesEveryTarget)
{
    ParameterOwner plugin;
    ParameterOwner block { blockParameters() };
    auto manager = std::make_unique<kvb::ForwardingParametersManager> (plugin, 3, slotId);
    manager->attachEffectParameters (0, 3, block.getParameters(), "", 0);
    auto* slot = manager->getSlot (1);
    // The slot pointer stays usable after the manager goes because the plug-in owns its
    // parameters.
    manager.reset();

    ValueRecorder hostSide (*slot);
    // Had the destroyed manager left the slot bound, this change would reach the recorder.
    block.param ("gain")->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (hostSide.values.empty());
    EXPECT_EQ (slot->getName (100), "Unused");
}

// A state restore re-points the slots quietly: the listeners (the host among them) hear
// nothing unless an editor is open, and then only of slots whose value changed; the host is
// told of the slots' information only when a name changed.
TEST (ForwardingParametersManager, AQuietRestoreTellsOnlyWhatChangedAndOnlyAnOpenEditor)
{
    // Each row fixes whether an editor is open when the restore ends, the block name after it, and
    // the restored gain; the last three fields are the counts expected.
    struct Row
    {
        const char* name;
        bool editorOpen;
        const char* newBlockName;
        float newGain;            // normalised value of the restored block's "gain"
        int expectedGainValues;   // what the gain slot's listeners hear
        int expectedLevelValues;  // the level slot: same value before and after
        int expectedInfoChanges;
    };
    const Row rows[] = {
        { "no editor, same names", false, "Drive1", 0.8f, 0, 0, 0 },
        { "editor open, same names", true, "Drive1", 0.8f, 1, 0, 0 },
        { "editor open, nothing changed", true, "Drive1", 0.5f, 0, 0, 0 },
        { "no editor, a block renamed", false, "Drive2", 0.8f, 0, 0, 1 },
    };
    for (const auto& r : rows)
    {
        ParameterOwner plugin;
        ParameterOwner before { blockParameters() }, after { blockParameters() };
        kvb::ForwardingParametersManager manager (plugin, 3, slotId);
        manager.attachEffectParameters (0, 3, before.getParameters(), "Drive1", 0);
        // Only the restored gain moves; level keeps its default, so its slot sees no change.
        // Gain's default of 0 dB on −18..18 is 0.5 normalised, so a new gain of 0.5 is the
        // "nothing changed" row.
        after.param ("gain")->setValueNotifyingHost (r.newGain);
        // Settles this write before the counter is reset, so only the restore's own notifications
        // are counted.
        runMessageLoop();
        plugin.infoChanges = 0;

        ValueRecorder gain (*manager.getSlot (1)), level (*manager.getSlot (2));
        manager.beginQuietRestore();
        manager.clearTargets (0, 3);
        manager.attachEffectParameters (0, 3, after.getParameters(), r.newBlockName, 0);
        manager.endQuietRestore (r.editorOpen);
        runMessageLoop();

        // Whether or not anyone was told, the gain slot must read the restored block's value.
        EXPECT_FLOAT_EQ (manager.getSlot (1)->getValue(), after.param ("gain")->getValue()) << r.name;
        EXPECT_EQ ((int) gain.values.size(), r.expectedGainValues) << r.name;
        EXPECT_EQ ((int) level.values.size(), r.expectedLevelValues) << r.name;
        EXPECT_EQ (plugin.infoChanges.load(), r.expectedInfoChanges) << r.name;
        // Unbinds before both blocks are destroyed at the end of the iteration.
        manager.clearTargets (0, 3);
    }
}
