#include <gtest/gtest.h>

#include "plugin_base/io/NumberText.h"

// What counts as a number read from outside; the same reading under a comma locale is checked
// by the product's CommaLocaleTest.
TEST (NumberTextTest, ReadsWholeFiniteNumbersOnly)
{
    const struct
    {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "1.25", 1.25 },
        { " 1.0\r\n", 1.0 },
        { "+2", 2.0 },
        { "-0.75", -0.75 },
        { "1e-3", 0.001 },
        { ".5", 0.5 },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "+-1", std::nullopt },
        { "1,25", std::nullopt },
        { "1.25x", std::nullopt },
        { "0x10", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "1e400", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::NumberText::parseFinite (c.text), c.expected) << '"' << c.text << '"';
}
