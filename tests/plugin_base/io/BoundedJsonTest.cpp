/*
 * Tests BoundedJson. measureDepth walks a text the way JUCE's JSON parser would and returns the
 * deepest array or object nesting it reaches, or -1 past a limit of 64 by default or one the
 * caller gives. parse returns void for refused texts. A seeded random test checks that JUCE never
 * builds deeper nesting than the walk reported.
 */
#include <gtest/gtest.h>

#include "plugin_base/io/BoundedJson.h"
#include "support/RandomFragments.h"

namespace
{
// Counts only arrays and objects: a scalar is 0, [] is 1, and {"a":[1]} is 2.
int depthOf (const juce::var& v)
{
    int d = 0;
    if (const auto* array = v.getArray())
    {
        for (const auto& item : *array)
            d = juce::jmax (d, depthOf (item));
        return d + 1;
    }
    if (auto* object = v.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            d = juce::jmax (d, depthOf (property.value));
        return d + 1;
    }
    return 0;
}
} // namespace

TEST (BoundedJsonTest, MeasuresTheNestingTheParserWouldReachAndRefusesDeeper)
{
    // 64 brackets each way sit exactly at the default limit, so wrapping them once more is
    // refused.
    const auto open = juce::String::repeatedString ("[", 64), close = juce::String::repeatedString ("]", 64);
    const struct
    {
        const char* what;
        juce::String text;
        int depth;
    } cases[] = {
        { "the server's document", R"({"linux": {"version": "2.0.0", "size": 1234}})", 2 },
        { "brackets in strings", R"({"a": "[[[{{{", "b": '[[[\'[['})", 1 },
        { "an escaped quote keeps the string open", R"(["\"[[[", 1])", 1 },
        { "at the limit", open + close, 64 },
        { "one past the limit", "[" + open + close + "]", -1 },
        { "a megabyte of brackets", juce::String::repeatedString ("[", 1 << 20), -1 },
        { "unclosed nesting counts too", juce::String::repeatedString ("{\"a\":", 100), -1 },
        // The parser takes the character after a minus as a digit unseen: this quote opens no
        // string, and the brackets after it nest.
        { "a quote after a minus", "[-\"," + juce::String::repeatedString ("[", 100), -1 },
        { "a string that never ends", "[\"" + juce::String::repeatedString ("[", 100), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (kvb::BoundedJson::measureDepth (c.text), c.depth);
        // Only refused texts are parsed here. Accepted ones, such as the string that never ends,
        // need not be valid JSON.
        if (c.depth < 0)
        {
            EXPECT_TRUE (kvb::BoundedJson::parse (c.text).isVoid());
        }
    }
    // A caller limit of 3 refuses 4 levels of brackets.
    EXPECT_EQ (kvb::BoundedJson::measureDepth ("[[[[]]]]", 3), -1) << "a caller's own lower limit";
    EXPECT_EQ (depthOf (kvb::BoundedJson::parse ("[-\"]")), 1) << "the minus took the quote";
}

// Random texts of JSON fragments: whatever JUCE builds from a text the walk accepted is never
// deeper than the walk said.
TEST (BoundedJsonTest, NeverSeesLessNestingThanTheParserBuilds)
{
    const char* pieces[] = { "[", "]", "{", "}", "\"", "'", "\\", "-", " ", ",", ":", "\"a\":", "1", "1e-", "true", "n", "\\u00", "x" };
    juce::Random random (47);
    int parsed = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto text = randomFragments (random, pieces);
        // The limit of 1000 lies beyond the deepest text the fragments can form here, so the
        // assert below expects no refusals.
        const int depth = kvb::BoundedJson::measureDepth (text, 1000);
        ASSERT_GE (depth, 0);
        const auto v = juce::JSON::parse (text);
        // A scalar or void result has no nesting to compare, so only arrays and objects are
        // counted and checked.
        if (v.isArray() || v.isObject())
        {
            ++parsed;
            ASSERT_LE (depthOf (v), depth) << text;
        }
    }
    EXPECT_GT (parsed, 1000) << "enough of them parse";
}
