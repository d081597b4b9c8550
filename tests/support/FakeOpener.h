#pragma once

#include "support/FakeXdgOpen.h"

#include <gtest/gtest.h>

/** A test with a fake xdg-open first on PATH for its whole run (see FakeXdgOpen). */
struct FakeOpenerTest : ::testing::Test
{
    FakeXdgOpen opener;
    const juce::File& work = opener.work;

    void SetUp() override { ASSERT_TRUE (opener.installed); }

    juce::Array<juce::File> recorded() const { return opener.recorded(); }
    bool waitForCalls (int count) const { return opener.waitForCalls (count); }
};
