#include <gtest/gtest.h>

#include "plugin_base/io/NumberText.h"
#include "support/ForeignText.h"

#include <cmath>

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

// A typed or host-given "12.5 dB": the number it starts with, as JUCE reads numbers; none when no
// number starts it. Text that is not UTF-8 reads as its Latin-1 characters, none of them a digit.
TEST (NumberTextTest, ReadsTheNumberATextStartsWith)
{
    const struct
    {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "12.5 dB", 12.5 },     { "  -6", -6.0 },        { "+3 %", 3.0 },          { ".5x", 0.5 },
        { "1e3 Hz", 1000.0 },    { "0", 0.0 },            { "-inf", -HUGE_VAL },    { "", std::nullopt },
        { "dB 12", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt },    { "nan", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::NumberText::parseLeading (c.text), c.expected) << '"' << c.text << '"';

    // The bytes as a host hands them over: JUCE keeps them as they are.
    const auto given = [] (const std::string& bytes) { return juce::String::fromUTF8 (bytes.c_str()); };
    for (const auto& row : foreignText::rows())
    {
        EXPECT_EQ (kvb::NumberText::parseLeading (given (row.bytes)), kvb::NumberText::parseLeading (given (row.readable)))
            << row.name;
        EXPECT_EQ (kvb::NumberText::parseLeading (given ("12.5 " + row.bytes)), 12.5) << row.name;
    }
}
