/*
 * Tests two text helpers. The first is expandHexCodes, which turns a number sign followed by
 * hexadecimal digits into a character and tidies blanks; a table of inputs and expected outputs
 * checks it. The second is the CachedFontStringWidth singleton: the tests check that it caches
 * widths per font and text, and that its text hash matches an FNV-1a computed by hand over
 * sign-extended bytes.
 */
#include <gtest/gtest.h>
#include "framework/look/CachedFontStringWidth.h"
#include "framework/resources/Fonts.h"

#include <cmath>

TEST (ExpandHexCodes, Table)
{
    struct Case { const char* what; juce::String in; juce::String out; };
    // Traced from the table: "#4142" becomes the character 0x4142 followed by "42", the text after
    // the third character. "#1000041" keeps only the low 16 bits, 0x0041 = 'A', followed by
    // "00041". Plain double and outer blanks collapse, yet the blank left by a lone number sign
    // survives, so "a  b" is expected there.
    const Case cases[] = {
        { "code then word", "#41 b", "A b" },
        { "digits after the third character are kept", "#4142", juce::String::charToString (0x4142) + "42" },
        { "wide numbers keep their low 16 bits", "#1000041", "A00041" },
        { "lone number sign adds nothing but its blank", "a # b", "a  b" },
        { "lone number sign at the end", "a #", "a" },
        { "not hexadecimal", "#zz x", "#zz x" },
        { "partly hexadecimal", "#4g", "#4g" },
        { "double blanks", "a  b", "a b" },
        { "leading and trailing blanks", "  a b  ", "a b" },
        { "no codes", "plain text", "plain text" },
        { "empty", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::expandHexCodes (c.in), c.out) << c.what;
}

TEST (CachedFontStringWidth, MeasuresOncePerFontAndText)
{
    // The cache is one instance for the whole process, so entries stored here stay for later tests
    // in the same run.
    auto& cache = *cmn::CachedFontStringWidth::getInstance();

    // Widths with a fraction show which values came from the cache: only the first width of a
    // font is rounded up, so a repeat that measured again would lose its rounding.
    const juce::Font first (juce::Font::getDefaultSansSerifFontName(), 13.37f, juce::Font::plain);
    const juce::Font second (juce::Font::getDefaultSansSerifFontName(), 17.11f, juce::Font::plain);
    const juce::String a ("1234.5 dB"), b ("-0.25 Hz");
    const auto measuredA = first.getStringWidthFloat (a);
    const auto measuredB = first.getStringWidthFloat (b);
    // The check needs a fractional width. A whole width would make the ceiling equal the measured
    // value and hide which path answered.
    ASSERT_NE (measuredA, std::ceil (measuredA));

    EXPECT_EQ (cache.getStringWidth (first, a), std::ceil (measuredA)) << "a new font gives the ceiling";
    EXPECT_EQ (cache.getStringWidth (first, a), std::ceil (measuredA)) << "a repeat is not measured again";
    // b is the font's second text, so it comes back unrounded; the float comparison allows for
    // rounding.
    EXPECT_FLOAT_EQ (cache.getStringWidth (first, b), measuredB) << "later widths of a font as measured";

    EXPECT_EQ (cache.getStringWidth (second, a), std::ceil (second.getStringWidthFloat (a))) << "fonts kept apart";
    // Asking for the first font again after another font still gives its rounded value, so entries
    // of different fonts do not replace each other.
    EXPECT_EQ (cache.getStringWidth (first, a), std::ceil (measuredA));
}

TEST (CachedFontStringWidth, HashIsSignedByteFnv1a)
{
    // The empty text hashes to the starting value, because no byte is mixed in.
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText (""), 0x811c9dc5u);
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText ("a"), 0xe40c292cu);
    // A byte above 0x7f is sign-extended before the exclusive or.
    juce::uint32 expected = 0x811c9dc5u;
    // 0xc3 and 0xa9 are the UTF-8 bytes of U+00E9, the character built below. Each byte above 0x7f
    // widens to 0xffffffXX, as a signed char would, before the exclusive or and the multiply.
    for (const auto byte : { 0xc3, 0xa9 })
        expected = (expected ^ (0xffffff00u | (juce::uint32) byte)) * 16777619u;
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText (juce::String::charToString (0xe9)), expected);
}
