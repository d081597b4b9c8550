#include <gtest/gtest.h>

#include "ParameterOwner.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/ForwardingParameter.h"
#include "plugin_base/params/GainDBParameter.h"
#include "support/ForeignText.h"

#include <limits>
#include <string>
#include <thread>

namespace
{
kvb::ParamUtils::ParameterList blockParameters()
{
    kvb::ParamUtils::ParameterList list;
    kvb::ParamUtils::addBoolParameter (list, { "on_off", 0 }, "On/Off", true);
    kvb::ParamUtils::addGainDBParameter (list, { "gain", 0 }, "Drive Level", -18.0f, 18.0f, 6.0f, -1000.0f);
    return list;
}

// A plug-in with one slot, and a block whose "gain" the slot can forward to.
struct ForwardingFixture : ::testing::Test
{
    ForwardingFixture()
    {
        auto owned = std::make_unique<kvb::ForwardingParameter> (juce::ParameterID { "gain", 1 }, &plugin, "Unused");
        slot = owned.get();
        plugin.addParameter (owned.release());
    }

    // The block dies first: unbind, as the forwarding manager does before a block goes.
    ~ForwardingFixture() override { slot->setTarget (nullptr, {}, true); }

    juce::RangedAudioParameter& gain() { return *block.param ("gain"); }

    ParameterOwner plugin;
    ParameterOwner block { blockParameters() };
    kvb::ForwardingParameter* slot = nullptr;
};
} // namespace

TEST_F (ForwardingFixture, UnboundSlotAnswersForItself)
{
    EXPECT_EQ (slot->getValue(), 0.0f);
    EXPECT_EQ (slot->getDefaultValue(), 0.0f);
    EXPECT_EQ (slot->getText (0.5f, 100), "");
    EXPECT_EQ (slot->getValueForText ("3 dB"), 0.0f);
    EXPECT_EQ (slot->getName (100), "Unused");
    const auto& r = slot->getNormalisableRange();
    EXPECT_EQ (r.start, 0.0f);
    EXPECT_EQ (r.end, 1.0f);
    EXPECT_FLOAT_EQ (r.interval, 0.01f);
    EXPECT_EQ (slot->getNumSteps(), 101);
    EXPECT_FALSE (slot->isModulatable());
    EXPECT_FALSE (slot->isDiscrete());
}

TEST_F (ForwardingFixture, BoundSlotAnswersWithItsTarget)
{
    slot->setTarget (&gain(), "Gain", true);
    EXPECT_FLOAT_EQ (slot->getValue(), gain().getValue());
    EXPECT_FLOAT_EQ (slot->getDefaultValue(), gain().getDefaultValue());
    EXPECT_EQ (slot->getText (0.75f, 100), gain().getText (0.75f, 100));
    EXPECT_FLOAT_EQ (slot->getValueForText ("9 dB"), gain().getValueForText ("9 dB"));
    EXPECT_EQ (slot->getNormalisableRange().start, -18.0f);
    EXPECT_EQ (slot->getNormalisableRange().end, 18.0f);
    EXPECT_TRUE (slot->isModulatable());

    for (int maxLength : { 2, 4, 100 })
        EXPECT_EQ (slot->getName (maxLength), "Gain");

    slot->setTarget (&gain(), {}, true);
    EXPECT_EQ (slot->getName (100), "Drive Level");
    EXPECT_EQ (slot->getName (5), "Drive");

    slot->setTarget (nullptr, {}, true);
    EXPECT_EQ (slot->getName (100), "Unused");
    EXPECT_EQ (slot->getValue(), 0.0f);
}

TEST_F (ForwardingFixture, RepointingTellsHostTheValueAndNamesOnlyWhenAsked)
{
    ValueRecorder hostSide (*slot);
    gain().setValueNotifyingHost (0.8f);

    slot->setTarget (&gain(), "Gain", true);
    EXPECT_EQ (plugin.infoChanges.load(), 0);
    ASSERT_EQ (hostSide.values.size(), 1u);
    EXPECT_FLOAT_EQ (hostSide.values[0], 0.8f);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.8f); // the notification did not write back

    slot->setTarget (&gain(), "Gain", false);
    EXPECT_EQ (plugin.infoChanges.load(), 1);
}

TEST_F (ForwardingFixture, WriteOnMessageThreadAppliesAtOnceWithoutEcho)
{
    slot->setTarget (&gain(), "Gain", true);
    ValueRecorder hostSide (*slot);
    ValueRecorder blockSide (gain());

    slot->setValueNotifyingHost (0.25f); // as the host or an editor attachment does
    EXPECT_FLOAT_EQ (gain().getValue(), 0.25f);
    EXPECT_FLOAT_EQ (slot->getValue(), 0.25f);
    ASSERT_EQ (blockSide.values.size(), 1u);
    // Exactly the one notification that setValueNotifyingHost sent itself: no echo from the target.
    EXPECT_EQ (hostSide.values.size(), 1u);

    // The target's own value changes nothing and triggers no update.
    slot->setValue (0.25f);
    EXPECT_EQ (blockSide.values.size(), 1u);
}

TEST_F (ForwardingFixture, WritesFromOtherThreadsApplyOnlyTheLatestOnTheMessageThread)
{
    slot->setTarget (&gain(), "Gain", true);
    ValueRecorder blockSide (gain());

    std::thread audio ([this]
    {
        slot->setValue (0.1f);
        slot->setValue (0.9f);
    });
    audio.join();

    EXPECT_TRUE (blockSide.values.empty());
    EXPECT_FLOAT_EQ (slot->getValue(), 0.9f);
    runMessageLoop();
    ASSERT_EQ (blockSide.values.size(), 1u);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.9f);
}

TEST_F (ForwardingFixture, ChangesAndGesturesOfTheTargetReachTheHost)
{
    slot->setTarget (&gain(), "Gain", true);
    ValueRecorder hostSide (*slot);

    gain().beginChangeGesture();
    gain().setValueNotifyingHost (0.6f); // a preset load or a block control
    gain().endChangeGesture();

    ASSERT_EQ (hostSide.values.size(), 1u);
    EXPECT_FLOAT_EQ (hostSide.values[0], 0.6f);
    EXPECT_FLOAT_EQ (slot->getValue(), 0.6f);
    EXPECT_EQ (hostSide.gestures, (std::vector<bool> { true, false }));

    // Once unbound, the old target is no longer followed.
    slot->setTarget (nullptr, {}, true);
    hostSide.values.clear();
    gain().setValueNotifyingHost (0.3f);
    EXPECT_TRUE (hostSide.values.empty());
    slot->setValue (0.7f);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.3f);
}

TEST_F (ForwardingFixture, RepointingCancelsAWriteNotYetApplied)
{
    slot->setTarget (&gain(), "Gain", true);
    std::thread ([this] { slot->setValue (0.9f); }).join();
    slot->setTarget (nullptr, {}, true);
    runMessageLoop();
    EXPECT_FLOAT_EQ (gain().getValue(), gain().getDefaultValue());
}

// Re-points a slot between short-lived blocks while other threads read and write it.
// Run under ThreadSanitizer to check that no read touches a block being deleted.
TEST (ForwardingParameterThreads, RepointingWhileOtherThreadsHammerTheSlot)
{
    ParameterOwner plugin;
    auto owned = std::make_unique<kvb::ForwardingParameter> (juce::ParameterID { "gain", 1 }, &plugin, "Unused");
    auto* slot = owned.get();
    plugin.addParameter (owned.release());

    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 };
    std::vector<std::thread> threads;
    threads.emplace_back ([&]
    {
        float v = 0.0f;
        while (! stop.load())
        {
            v = v > 0.9f ? 0.0f : v + 0.013f;
            slot->setValue (v);
            juce::ignoreUnused (slot->getValue());
        }
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back ([&]
        {
            while (! stop.load())
            {
                const auto text = slot->getText (slot->getValue(), 32);
                const auto name = slot->getName (32);
                const auto& range = slot->getNormalisableRange();
                juce::ignoreUnused (text, name, range.convertFrom0to1 (0.5f), slot->getValueForText ("1"),
                                    slot->getDefaultValue(), slot->getNumSteps());
                ++reads;
            }
        });

    for (int round = 0; round < 200; ++round)
    {
        auto block = std::make_unique<ParameterOwner> (blockParameters());
        slot->setTarget (block->param (round % 2 == 0 ? "gain" : "on_off"), round % 3 == 0 ? "" : "Gain", round % 5 != 0);
        if (round % 20 == 0)
            runMessageLoop (1);
        block->param ("gain")->setValueNotifyingHost (0.5f);
        slot->setTarget (nullptr, {}, true);
        block.reset();
    }

    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (slot->getName (100), "Unused");
}

// Host writes as sequences, from the message thread or from the audio thread (one write per
// block, then the message loop runs): the latest usable write wins, and the slot reports the
// value as its target holds it.
TEST (ForwardingParameterWrites, LatestUsableWriteWinsAndReadsBackAsTheTargetHoldsIt)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        const char* target;
        std::vector<float> writes;
        float expected; // normalised, as the target holds it
    };
    const Case cases[] = {
        { "switch off then on again", "on_off", { 0.0f, 1.0f }, 1.0f },
        { "back to the value the target had", "amount", { 0.9f, 0.5f }, 0.5f },
        { "a huge negative value", "amount", { -1.0e30f }, 0.0f },
        { "above the range", "amount", { 2.0f }, 1.0f },
        { "not-a-number is ignored", "amount", { 0.7f, nan }, 0.7f },
        { "infinities are ignored", "amount", { 0.3f, inf, -inf }, 0.3f },
        { "a choice takes its nearest entry", "mode", { 0.4f }, 0.5f },
        { "a switch takes on or off", "on_off", { 0.3f }, 0.0f },
    };

    for (bool fromAudioThread : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (fromAudioThread ? " (audio thread)" : " (message thread)"));
            kvb::ParamUtils::ParameterList list;
            kvb::ParamUtils::addBoolParameter (list, { "on_off", 0 }, "On/Off", true);
            kvb::ParamUtils::addPercentParameter (list, { "amount", 0 }, "Amount", 0.5f, false);
            list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 0 }, "Mode",
                                                                          juce::StringArray { "A", "B", "C" }, 0));
            ParameterOwner block { std::move (list) };
            ParameterOwner plugin;
            auto* slot = new kvb::ForwardingParameter (juce::ParameterID { "slot", 1 }, &plugin, "Unused");
            plugin.addParameter (slot);
            auto& target = *block.param (c.target);
            slot->setTarget (&target, "Slot", true);

            if (fromAudioThread)
                std::thread ([&] {
                    for (auto v : c.writes)
                        slot->setValue (v);
                }).join();
            else
                for (auto v : c.writes)
                    slot->setValueNotifyingHost (v);
            runMessageLoop();

            EXPECT_FLOAT_EQ (target.getValue(), c.expected);
            EXPECT_FLOAT_EQ (slot->getValue(), c.expected);
            EXPECT_EQ (slot->getText (slot->getValue(), 100), target.getText (c.expected, 100));
            slot->setTarget (nullptr, {}, true);
        }
}

// A host's text that does not start with a number, in another encoding too (JUCE keeps a host's
// bytes), leaves the slot as it is: its own value, even while a write to the target is still on its
// way from the audio thread. A number reads as the target reads it; an unnamed choice takes the
// entry's number, counted from 1.
TEST (ForwardingParameterText, TextWithoutANumberLeavesTheSlotAsItIs)
{
    kvb::ParamUtils::ParameterList list;
    kvb::ParamUtils::addGainDBParameter (list, { "gain", 0 }, "Drive Level", -18.0f, 18.0f, 6.0f, -1000.0f);
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "stages", 0 }, juce::String(),
                                                                  juce::StringArray { "", "", "", "" }, 1));
    ParameterOwner block { std::move (list) };
    ParameterOwner plugin;
    auto* slot = new kvb::ForwardingParameter (juce::ParameterID { "slot", 1 }, &plugin, "Unused");
    plugin.addParameter (slot);

    std::vector<std::string> texts { "abc", "" };
    for (const auto& row : foreignText::rows())
        if (row.readable.front() < '0' || row.readable.front() > '9')
            texts.push_back (row.bytes);

    const struct
    {
        const char* target;
        float pending;        // normalised, written from another thread
        const char* number;   // a text with a number, and what it gives
        float numberValue;
    } cases[] = {
        { "gain", 0.75f, "-9 dB", 0.25f },
        { "stages", 1.0f, "3 stages", 2.0f / 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        slot->setTarget (block.param (c.target), "Slot", true);
        std::thread ([&] { slot->setValue (c.pending); }).join();
        for (const auto& text : texts)
            EXPECT_FLOAT_EQ (slot->getValueForText (juce::String::fromUTF8 (text.c_str())), c.pending) << text;
        EXPECT_FLOAT_EQ (slot->getValueForText (c.number), c.numberValue);
        for (const auto& text : texts)
            EXPECT_FLOAT_EQ (slot->getValueForText (juce::String::fromUTF8 ((c.number + text).c_str())), c.numberValue) << text;
        runMessageLoop();
        slot->setTarget (nullptr, {}, true);
    }
}
