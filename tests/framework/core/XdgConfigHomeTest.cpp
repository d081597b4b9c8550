#include <gtest/gtest.h>

#include "framework/core/XdgConfigHome.h"

TEST (XdgConfigHome, AbsoluteVariableElseDotConfigInTheHomeFolder)
{
    const auto dotConfig = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {
        { "/srv/cfg", juce::File ("/srv/cfg") },
        { "", dotConfig },
        { "relative/cfg", dotConfig },
        { "~/cfg", dotConfig },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::xdgConfigHomeFor (c.value), c.expected) << c.value;

    EXPECT_EQ (cmn::getXdgConfigHome(), juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})))
        << "the test main's private folder";
}
