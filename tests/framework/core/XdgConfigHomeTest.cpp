/*
 * Checks how the configuration folder is chosen. xdgConfigHomeFor takes an absolute value as it
 * stands and otherwise falls back to .config in the home folder, and getXdgConfigHome applies the
 * rule to the environment. The second test changes the process environment and sets both variables
 * back afterwards.
 */
#include <gtest/gtest.h>

#include "framework/core/XdgConfigHome.h"
#include "support/ForeignText.h"

#include <cstdlib>

TEST (XdgConfigHome, AbsoluteVariableElseDotConfigInTheHomeFolder)
{
    const auto dotConfig = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    // Empty, relative and tilde values all fall back; the tilde is not expanded.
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

    // The test main points XDG_CONFIG_HOME at a private folder, so the environment value must come
    // back unchanged.
    EXPECT_EQ (cmn::getXdgConfigHome(), juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})))
        << "the test main's private folder";
}

// A configuration folder or home folder named in Latin-1 (or another encoding): the folder
// keeps the bytes that name it on disk.
TEST (XdgConfigHome, ForeignNamesKeepTheirBytes)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    for (const auto& row : foreignText::rows())
    {
        const auto path = "/tmp/kg " + row.bytes + "/cfg " + row.bytes;
        setenv ("XDG_CONFIG_HOME", path.c_str(), 1);
        // The variable's bytes come back unchanged as the full path.
        EXPECT_EQ (cmn::getXdgConfigHome().getFullPathName().toStdString(), path) << row.name;

        // With the variable unset, the result follows HOME with .config appended.
        unsetenv ("XDG_CONFIG_HOME");
        const auto home = "/tmp/kg " + row.bytes;
        setenv ("HOME", home.c_str(), 1);
        EXPECT_EQ (cmn::getXdgConfigHome().getFullPathName().toStdString(), home + "/.config") << row.name;
    }
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}
