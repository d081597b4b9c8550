/*
 * Tests BoundedXml and the RegularFile helpers. measureDepth follows JUCE's XML parser through
 * headers, comments, instructions, CDATA, attribute values and entities, and also through its
 * error paths. It returns the element depth reached, or -1 past a depth of 256 or 4096 distinct
 * attribute names, for DTD subsets, and for texts the parser mishandles. parse returns null for
 * refused text. RegularFile::read loads only regular files within a byte cap, and writeTargetFor
 * follows a link only to a regular file in the same folder.
 */
#include <gtest/gtest.h>

#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/io/RegularFile.h"
#include "support/RandomFragments.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Not a loop of appends: each append measures the whole string first, which made the
// megabyte-long cases quadratic (10 s under ASan).
juce::String repeat (const char* piece, int times) { return juce::String::repeatedString (piece, times); }

// `levels` opening tags followed by as many closing ones give an element depth of exactly
// `levels`.
juce::String nested (int levels) { return repeat ("<a>", levels) + repeat ("</a>", levels); }

/** `count` attributes named n<first>, n<first + step>, ... */
juce::String attributes (int count, int first = 0, int step = 1)
{
    // Builds in a stream rather than by repeated string appends, so the 200 000-name case stays
    // linear.
    juce::MemoryOutputStream text;
    for (int i = 0; i < count; ++i)
        text << " n" << (first + i * step) << "='1'";
    return text.toString();
}

// The depth the walk reports is the element depth of what JUCE builds; text that would make the
// parser recurse beyond the limit, or misbehave, is refused (-1) before the parser sees it.
TEST (BoundedXmlTest, MeasuresTheDepthTheParserWouldReachAndRefusesWhatItMustNotSee)
{
    const struct
    {
        const char* what;
        juce::String text;
        int depth;
    } cases[] = {
        { "a leaf", "<a/>", 1 },
        { "siblings are no depth", "<r>" + repeat ("<a/>", 5000) + "</r>", 2 },
        { "header, comment, instruction", "<?xml version=\"1.0\"?><!-- <x><x><x> --><?pi <y><y> ?><r><a><b/></a></r>", 3 },
        { "markup in attribute values", "<r a='<x><x><x>' b=\"&quot;<y><y>\"/>", 1 },
        { "CDATA", "<r><![CDATA[<x><x><x><x>]]></r>", 1 },
        { "an entity in text", "<r>&lt;x&gt;&#60;y>&amp;<a/></r>", 2 },
        { "at the limit", nested (256), 256 },
        { "one past the limit", nested (257), -1 },
        { "50 000 levels", nested (50000), -1 },
        { "unclosed nesting counts too", repeat ("<a>", 300), -1 },
        { "a broken root ends the parse", "<r x\"" + repeat ("<a>", 300), 1 },
        { "nesting behind a broken attribute goes on", "<p><r x\"" + repeat ("<a>", 300), -1 },
        { "an entity the parser reads as markup", "<r>&" + repeat ("<a>", 10) + ";</r>", -1 },
        { "an internal DTD subset", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", -1 },
        { "an external DTD", "<!DOCTYPE r SYSTEM \"/dev/zero\"><r>&e;</r>", -1 },
        { "a public DTD (SVG files have one)", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\"><svg/>", 1 },
        { "a character reference that runs past the end", "<r a=\"&#x", -1 },
        { "a few entities in a long value", "<r a=\"" + repeat ("x", 1 << 20) + "&lt;&amp;\"/>", 1 },
        { "a long value full of entities", "<r a=\"" + repeat ("&lt;a&gt;", 200000) + "\"/>", -1 },
        // Every new attribute name goes into JUCE's process-wide identifier pool, a sorted
        // array: names without end take quadratic time (200 000 in descending order: 2.4 s).
        { "4096 attribute names", "<r" + attributes (4096) + "/>", 1 },
        { "4097 attribute names", "<r" + attributes (4097) + "/>", -1 },
        { "names over many elements count together",
          "<r>" + repeat ("<a n0='1'/>", 10) + "<a" + attributes (4095, 1) + "/><b n5000='1'/></r>", -1 },
        { "the same few names over and over", "<r>" + repeat ("<a x='1' y=\"2\"/>", 100000) + "</r>", 2 },
        { "200 000 names in descending order", "<r" + attributes (200000, 1000000, -1) + "/>", -1 },
        // JUCE's parser loops for ever on this one.
        { "an instruction before text in an element", "<a><?p?>t</a>", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (kvb::BoundedXml::measureDepth (c.text), c.depth);
        const auto parsed = kvb::BoundedXml::parse (c.text);
        // Accepted texts still go through parse, but the result is checked only for refused texts,
        // which must come back null.
        if (c.depth < 0)
        {
            EXPECT_EQ (parsed, nullptr);
        }
    }
    // A caller limit of 10 refuses 20 levels.
    EXPECT_EQ (kvb::BoundedXml::measureDepth (nested (20), 10), -1) << "a caller's own lower limit";
    EXPECT_NE (kvb::BoundedXml::parseIfTagMatches ("<svg><g/></svg>", "svg"), nullptr);
    // The root tag must match as a whole name: "svgx" does not match "svg".
    EXPECT_EQ (kvb::BoundedXml::parseIfTagMatches ("<svgx/>", "svg"), nullptr);
}

// Text elements count as 0, so a text child adds no depth: <r>t</r> is 1, the same as the walk
// reports.
int depthOf (const juce::XmlElement& e)
{
    int d = 0;
    for (const auto* c : e.getChildIterator())
        d = juce::jmax (d, depthOf (*c));
    return e.isTextElement() ? 0 : d + 1;
}

// Random texts of XML fragments: whatever JUCE builds from a text the walk accepted is never
// deeper than the walk said (the walk follows the parser through its errors, too).
TEST (BoundedXmlTest, NeverSeesLessDepthThanTheParserBuilds)
{
    // Includes broken pieces, such as a bare "<", an unclosed attribute and a stray "&", so the
    // walk is also checked on the parser's error paths.
    const char* pieces[] = { "<a>", "</a>", "<b/>", "<a x='", "'>", "\"", "=", "<!--", "-->", "<![CDATA[", "]]>",
                             "&", ";", "&lt;", "&#x", "&#6", "<?p?>", " ", "t", "<", ">", "/", "<a x=\"1\">",
                             "\r\n", "<!DOCTYPE a>", "<!x" };
    juce::Random random (31);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto text = randomFragments (random, pieces);
        const int depth = kvb::BoundedXml::measureDepth (text);
        // Refused texts are never handed to JUCE, since the parser must not see them.
        if (depth < 0)
            continue;
        ++accepted;
        // parseXML may return null on malformed input; only a tree it built is compared.
        if (const auto xml = juce::parseXML (text))
            ASSERT_LE (depthOf (*xml), depth) << text;
    }
    EXPECT_GT (accepted, 100000) << "most of them are ordinary";
}

TEST (BoundedXmlTest, ReadsOnlyRegularFilesUpToTheCap)
{
    TempFolder tmp;
    const auto exact = tmp / "exact";
    // Ten bytes, so a cap of 10 accepts the file and a cap of 9 refuses it.
    exact.replaceWithText ("0123456789");
    const auto fifo = tmp / "fifo";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = tmp / "zero";
    // Followed, the link would give endless bytes from /dev/zero; read must refuse it as not
    // regular.
    ASSERT_EQ (::symlink ("/dev/zero", zeroLink.getFullPathName().toRawUTF8()), 0);

    using S = kvb::RegularFile::Status;
    const struct
    {
        const char* what;
        juce::File file;
        size_t cap;
        S status;
    } cases[] = {
        { "exactly the cap", exact, 10, S::ok },
        { "one byte over", exact, 9, S::tooLarge },
        { "a FIFO, without waiting for a writer", fifo, 1000, S::notRegular },
        { "a link to a device", zeroLink, 1000, S::notRegular },
        { "a folder", tmp.folder, 1000, S::notRegular },
        { "nothing", tmp / "none", 1000, S::missing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock out;
        EXPECT_EQ (kvb::RegularFile::read (c.file, c.cap, out), c.status);
        // On every failure the block is left empty; on success it holds all 10 bytes.
        EXPECT_EQ (out.getSize(), c.status == S::ok ? (size_t) 10 : (size_t) 0);
    }
}

TEST (BoundedXmlTest, WritesThroughALinkOnlyToARegularFileBesideIt)
{
    TempFolder tmp;
    const auto real = tmp / "real.config";
    real.replaceWithText ("x");
    const auto other = tmp / "sub/elsewhere.config";
    other.getParentDirectory().createDirectory();
    other.replaceWithText ("y");
    // A relative link target resolves against the folder holding the link.
    const auto link = [&] (const char* name, const char* target)
    {
        const auto f = tmp / name;
        EXPECT_EQ (::symlink (target, f.getFullPathName().toRawUTF8()), 0);
        return f;
    };

    // An existing regular file, and a path that does not exist yet, are each their own write
    // target.
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (real), real);
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (tmp / "missing"), tmp / "missing");
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (link ("beside", "real.config")), real);
    // A link into a subfolder is refused with an empty File, just like links to a device and a
    // dangling link.
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (link ("away", "sub/elsewhere.config")), juce::File());
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (link ("device", "/dev/null")), juce::File());
    EXPECT_EQ (kvb::RegularFile::writeTargetFor (link ("dangling", "gone")), juce::File());
}
} // namespace
