/*
 * Checks kvb::Version's tolerant and strict readers, its text form and ordering, and the helpers
 * for the state_version attribute.
 */
#include <gtest/gtest.h>
#include "plugin_base/presets/Version.h"

#include <stdexcept>

using kvb::Version;

// fromString takes any text: missing fields read as 0, fields past the third are ignored, text
// before the digits and a leading minus are skipped, a number too big for int is held at
// 2147483647, and text with no digits gives 0.0.0.
TEST (Version, TolerantReaderTable)
{
    struct Case { const char* text; Version expected; };
    const Case cases[] = {
        { "1.2", { 1, 2, 0 } },
        { "", { 0, 0, 0 } },
        { "1..3", { 1, 0, 3 } },
        { "1.2.3.4", { 1, 2, 3 } },
        { "build 1.10.3-beta", { 1, 10, 3 } },
        { "-2.0.0", { 2, 0, 0 } },
        { "99999999999.0.0", { 2147483647, 0, 0 } },
        { "abc", { 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Version::fromString (c.text), c.expected) << c.text;
}

// parseVersion needs exactly three fields: two or four give 0.0.0 without an error. Letters around
// digits are dropped and a minus is kept, but an empty or digit-free field throws
// std::invalid_argument.
TEST (Version, StrictReaderTable)
{
    struct Case { const char* text; Version expected; };
    const Case cases[] = {
        { "1.0.1", { 1, 0, 1 } },
        { "1.0", { 0, 0, 0 } },
        { "1.0.0.0", { 0, 0, 0 } },
        { "x1.2y.3", { 1, 2, 3 } },
        { "1.-2.3", { 1, -2, 3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::parseVersion (c.text), c.expected) << c.text;

    EXPECT_THROW (kvb::parseVersion ("1..3"), std::invalid_argument);
    EXPECT_THROW (kvb::parseVersion ("a.1.2"), std::invalid_argument);
}

// Comparison goes by major, then minor, then patch.
TEST (Version, TextRoundTripAndOrder)
{
    EXPECT_EQ (Version ({ 1, 0, 0 }).toString(), "1.0.0");
    EXPECT_EQ (Version ({ 1, -2, 3 }).toString(), "1.-2.3");
    const Version v { 12, 0, 345 };
    EXPECT_EQ (Version::fromString (v.toString()), v);

    EXPECT_LE (Version ({ 1, 0, 1 }), Version ({ 1, 0, 1 }));
    EXPECT_GT (Version ({ 1, 0, 2 }), Version ({ 1, 0, 1 }));
    EXPECT_LT (Version ({ 0, 9, 9 }), Version ({ 1, 0, 0 }));
    EXPECT_LT (Version ({ 1, 0, 9 }), Version ({ 1, 1, 0 }));
}

// With no attribute the version reads as 1.0.0, and writeStateVersion replaces a stored 1.0.5 with
// 1.0.0.
TEST (Version, StateVersionAttribute)
{
    juce::XmlElement e ("state");
    EXPECT_EQ (kvb::readStateVersion (e), Version ({ 1, 0, 0 }));
    e.setAttribute ("state_version", "1.0.5");
    EXPECT_EQ (kvb::readStateVersion (e), Version ({ 1, 0, 5 }));
    kvb::writeStateVersion (e);
    EXPECT_EQ (e.getStringAttribute ("state_version"), "1.0.0");
}
