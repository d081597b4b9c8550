/*
 * Checks the global table of effect types. For every entry, its factory and create by uid each
 * give a new, separate node with the entry's uid and category, an empty name, instance number -1
 * and on/off as parameter 0. Lookups match the uid exactly and case-sensitively, and the fixed
 * nodes' uids are not in the table. A table built from rows repeating a uid keeps only the first
 * row.
 */
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"

#include <gtest/gtest.h>

TEST (EffectTypeRegistry, EveryFactoryBuildsItsOwnTypeSeparately)
{
    const auto& registry = gsc::EffectTypeRegistry::getInstance();
    ASSERT_FALSE (registry.getEntries().empty());

    juce::UndoManager undo;
    for (const auto& [uid, info] : registry.getEntries())
    {
        SCOPED_TRACE (uid.toStdString());
        // Calling the factory and create for the same uid must give two distinct objects, not a
        // shared instance.
        auto a = info.factory (&undo);
        auto b = registry.create (uid, &undo);
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_NE (a.get(), b.get());
        EXPECT_EQ (a->getTypeUid(), uid);
        EXPECT_EQ (a->getCategory(), info.category);
        EXPECT_EQ (a->getName(), "");
        EXPECT_EQ (a->getInstanceNumber(), -1);
        EXPECT_EQ (a->getParameterTree().getParameter ("on_off")->getParameterIndex(), 0);
    }
}

TEST (EffectTypeRegistry, UnregisteredAndMiscasedUidsFindNothing)
{
    const auto& registry = gsc::EffectTypeRegistry::getInstance();
    // The fixed processors' uids, a lower-case copy of a registered uid, an empty string and a
    // prefix of that uid must all find nothing; the exact upper-case uid below must find its
    // entry.
    for (auto* uid : { gsc::InputProcessor::typeUid, gsc::OutputProcessor::typeUid,
                       "7443B15A-B104-477B-A5FE-FE3939512E8F", // the DC blocker is never stored
                       "2014ca72-561a-4b6c-8063-1ae49a46906f", "", "2014CA72" })
    {
        EXPECT_EQ (registry.find (uid), nullptr) << uid;
        EXPECT_EQ (registry.create (uid, nullptr), nullptr) << uid;
    }
    EXPECT_NE (registry.find ("2014CA72-561A-4B6C-8063-1AE49A46906F"), nullptr);
}

TEST (EffectTypeRegistry, FirstRowOfAUidWins)
{
    auto row = gsc::makeEffectTypeRow<gsc::OutputProcessor>();
    auto second = row;
    second.second.category = 99;
    // The copied row differs only in category 99, so the single kept entry showing the original
    // category proves the first row wins.
    const gsc::EffectTypeRegistry registry ({ row, second });
    ASSERT_EQ (registry.getEntries().size(), 1u);
    EXPECT_EQ (registry.find (gsc::OutputProcessor::typeUid)->category, gsc::OutputProcessor::category);
}
