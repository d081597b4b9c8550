/*
 * Checks that PluginVersion reads major, minor and patch leniently from any text, keeps the text
 * unchanged and uses a fixed product name that is not parsed from it, and that the installed
 * version is 1.0.0.
 */
#include <gtest/gtest.h>

#include "framework/online/PluginVersion.h"

TEST (PluginVersion, ParsesLenientlyIntoThreeNumbers)
{
    const struct
    {
        const char* text;
        int major, minor, patch;
    } cases[] = {
        { "1.0.0", 1, 0, 0 },
        { "2.5", 2, 5, 0 },
        { "3", 3, 0, 0 },
        { "", 0, 0, 0 },
        { "1,2,3", 1, 2, 3 },
        { "1..2.3", 1, 2, 3 },
        { "4 . 5 . 6", 4, 5, 6 },
        { "1.2.3.4", 1, 2, 3 },
        { "v1.2.3", 0, 2, 3 },
        { "1a.2b.3c", 1, 2, 3 },
        { "2.0.", 2, 0, 0 },
        { "1.0.0-beta", 1, 0, 0 },
        { "-1.+2.3", -1, 2, 3 },
        { ".,.", 0, 0, 0 },
        // Outside input: saturates rather than overflowing.
        { "99999999999999999999.1.1", 2147483647, 1, 1 },
        { "-99999999999999999999", -2147483647 - 1, 0, 0 },
    };
    // Dots and commas separate the parts and empty parts are skipped. Each part keeps its leading
    // signed digits, and parts beyond three are ignored. For example, v1.2.3 gives major 0 because
    // its first part starts with a letter, and 1a.2b.3c gives 1, 2, 3.
    for (const auto& c : cases)
    {
        const cmn::PluginVersion v (c.text);
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.patch, c.patch) << c.text;
        EXPECT_EQ (v.versionText, juce::String (c.text)) << "kept unchanged";
        EXPECT_EQ (v.productName, "Grindstone") << "not taken from the text";
    }
}

TEST (PluginVersion, InstalledIsOneZeroZero)
{
    const auto v = cmn::PluginVersion::installed();
    EXPECT_EQ (v.versionText, "1.0.0");
    EXPECT_EQ (v.major, 1);
    EXPECT_EQ (v.minor, 0);
    EXPECT_EQ (v.patch, 0);
}
