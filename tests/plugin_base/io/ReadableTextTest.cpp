/*
 * Runs each foreignText row, raw bytes paired with their well-formed readable form, through JUCE's
 * string constructors, its forward and backward character walks, re-encodings, buffer copies and
 * file system calls. It also covers environment variables and the XML and JSON parsers, then
 * checks ReadableText::of and isWellFormed against the readable form. A seeded random test repeats
 * the walk and decoding checks on arbitrary byte strings made of letters, continuation bytes and
 * lead bytes.
 */
#include <gtest/gtest.h>

#include "plugin_base/io/ReadableText.h"
#include "support/ForeignText.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include <cstring>
#include <memory>

// JUCE's strings made from bytes that are not UTF-8, through each of JUCE's ways in: the bytes
// are kept (a file name must still name its file), each stray byte reads as its Latin-1
// character, and nothing is read or written past a block (the unit tests run under
// AddressSanitizer). The product's own ways in (presets, settings, a host's text) have tests of
// their own.

namespace
{
/** The row's bytes in a heap block of exactly their size, so that a read past the end fails. */
struct ExactBlock
{
    // Allocates one extra byte for the terminating null; size counts only the row's bytes.
    explicit ExactBlock (const std::string& bytes) : data (new char[bytes.size() + 1]), size ((int) bytes.size())
    {
        std::memcpy (data.get(), bytes.c_str(), bytes.size() + 1);
    }
    std::unique_ptr<char[]> data;
    int size;
};

// Meant for well-formed UTF-8, such as a row's readable form, to build the characters a test
// expects.
juce::String chars (const std::string& wellFormed) { return juce::String (juce::CharPointer_UTF8 (wellFormed.c_str())); }

// toStdString gives back the stored UTF-8 bytes, which the tests compare with row.bytes.
std::string bytesOf (const juce::String& s) { return s.toStdString(); }

class ForeignTextRows : public ::testing::TestWithParam<foreignText::Row>
{
};

// One instance per row, named after the row so a failure shows which row caused it.
INSTANTIATE_TEST_SUITE_P (Rows, ForeignTextRows, ::testing::ValuesIn (foreignText::rows()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

TEST_P (ForeignTextRows, EveryWayOfMakingAStringKeepsTheBytes)
{
    const auto& row = GetParam();
    const ExactBlock block (row.bytes);
    const auto* p = block.data.get();
    const auto expected = chars (row.readable);

    const struct
    {
        const char* how;
        juce::String made;
    } made[] = {
        { "CharPointer_UTF8", juce::String (juce::CharPointer_UTF8 (p)) },
        { "fromUTF8 without a size", juce::String::fromUTF8 (p) },
        { "fromUTF8 with its size", juce::String::fromUTF8 (p, block.size) },
        { "std::string", juce::String (row.bytes) },
        { "start and end", juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (p + block.size)) },
        { "at most all characters", juce::String (juce::CharPointer_UTF8 (p), (size_t) block.size) },
        { "appended", juce::String ("<") + juce::String::fromUTF8 (p) + ">" },
        { "from a memory block", juce::MemoryBlock (p, (size_t) block.size).toString() },
    };
    for (const auto& m : made)
    {
        SCOPED_TRACE (m.how);
        // The appended case wraps the text in "<" and ">", so the first and last characters are
        // cut off before comparing.
        const bool wrapped = std::strcmp (m.how, "appended") == 0;
        const auto s = wrapped ? m.made.substring (1, m.made.length() - 1) : m.made;
        EXPECT_EQ (bytesOf (s), row.bytes);
        EXPECT_EQ (s.getNumBytesAsUTF8(), row.bytes.size());
        // The bytes differ from the readable form wherever a stray byte occurs, yet the characters
        // must match.
        EXPECT_EQ (s, expected) << "character by character";
        EXPECT_EQ (s.length(), expected.length());
    }
}

TEST_P (ForeignTextRows, CharactersEndWhereEveryWalkSaysTheyEnd)
{
    const auto& row = GetParam();
    const auto s = juce::String::fromUTF8 (row.bytes.c_str());
    const auto expected = chars (row.readable);

    // Counts characters forwards up to the null and backwards from it; both counts must equal the
    // readable length.
    int forwards = 0;
    for (auto c = s.getCharPointer(); ! c.isEmpty(); ++c)
        ++forwards;
    int backwards = 0;
    for (auto c = s.getCharPointer().findTerminatingNull(); c > s.getCharPointer(); --c)
        ++backwards;
    EXPECT_EQ (forwards, expected.length());
    EXPECT_EQ (backwards, expected.length());

    for (int i = 0; i < expected.length(); ++i)
        EXPECT_EQ (s[i], expected[i]) << "at " << i;

    // Other encodings and back, as a VST3 host or the screen gets them: well-formed.
    EXPECT_EQ (bytesOf (juce::String (s.toUTF16())), row.readable);
    EXPECT_EQ (bytesOf (juce::String (s.toUTF32())), row.readable);
    EXPECT_EQ (bytesOf (juce::String (s.toWideCharPointer())), row.readable);

    // Edits on it: run for the sake of AddressSanitizer, and keep what they do not touch.
    EXPECT_EQ (bytesOf (s.substring (0)), row.bytes);
    // Appending "/x" and cutting at the last "/" must hand back the original bytes unchanged.
    EXPECT_EQ (bytesOf ((s + "/x").upToLastOccurrenceOf ("/", false, false)), row.bytes);
    EXPECT_EQ (s.trimEnd().length(), s.trim().length());
    EXPECT_EQ (s.toUpperCase().length(), expected.length());
    EXPECT_EQ (s.replace (" ", "__").length(), expected.replace (" ", "__").length());
    EXPECT_EQ (s.indexOfChar (0xe0), expected.indexOfChar (0xe0));
    EXPECT_EQ (s.lastIndexOfChar (' '), expected.lastIndexOfChar (' '));
    EXPECT_EQ (s.paddedLeft (0xe9, 40).length(), 40);
}

TEST_P (ForeignTextRows, CopiesIntoABufferStopAtItsSizeOnACharacterBoundary)
{
    const auto& row = GetParam();
    const auto s = juce::String::fromUTF8 (row.bytes.c_str());
    // A null buffer asks for the size needed: every byte plus the terminating null.
    ASSERT_EQ (s.copyToUTF8 (nullptr, 0), row.bytes.size() + 1);

    // Every buffer size from 1, which has room for the null only, up to the full byte count plus
    // the null.
    for (size_t size = 1; size <= row.bytes.size() + 1; ++size)
    {
        std::unique_ptr<char[]> buffer (new char[size]); // exactly `size`: a write past it fails
        const auto written = s.copyToUTF8 (buffer.get(), size);
        ASSERT_LE (written, size);
        const std::string copied (buffer.get());
        // The count returned includes the terminating null.
        EXPECT_EQ (copied.size() + 1, written);
        EXPECT_EQ (row.bytes.compare (0, copied.size(), copied), 0) << "a prefix of the bytes, size " << size;
        EXPECT_EQ (juce::String::fromUTF8 (copied.c_str()), s.substring (0, chars (copied).length()))
            << "whole characters only, size " << size;
    }
}

TEST_P (ForeignTextRows, ReadableTextDecodesStrayBytesAsLatin1)
{
    const auto& row = GetParam();
    const auto s = juce::String::fromUTF8 (row.bytes.c_str());
    // A row is well-formed exactly when its bytes already equal its readable form.
    EXPECT_EQ (kvb::ReadableText::isWellFormed (s), row.bytes == row.readable);
    EXPECT_EQ (bytesOf (kvb::ReadableText::of (s)), row.readable);
    EXPECT_TRUE (kvb::ReadableText::isWellFormed (kvb::ReadableText::of (s)));
}

TEST_P (ForeignTextRows, FileAndFolderNamesAreListedAndOpenedAsTheyAreOnDisk)
{
    const auto& row = GetParam();
    const TempFolder temp;
    // The names are built from the row's raw bytes through the std::string constructor.
    const auto file = temp.folder.getChildFile (juce::String (row.bytes) + ".txt");
    const auto folder = temp.folder.getChildFile (juce::String (row.bytes));
    ASSERT_TRUE (file.replaceWithText ("contents"));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("inner.txt").replaceWithText ("inner"));

    // The names on disk are the row's bytes (as an older system wrote them).
    EXPECT_TRUE (juce::File (juce::String (temp.folder.getFullPathName().toStdString() + "/" + row.bytes + ".txt")).existsAsFile());

    std::vector<std::string> walked;
    // Recursive, so the inner file shows up as a path relative to the temporary folder.
    for (const auto& entry : juce::RangedDirectoryIterator (temp.folder, true, "*", juce::File::findFilesAndDirectories))
    {
        walked.push_back (bytesOf (entry.getFile().getRelativePathFrom (temp.folder)));
        if (entry.getFile().existsAsFile())
            EXPECT_TRUE (entry.getFile().loadFileAsString().isNotEmpty()) << walked.back();
    }
    std::sort (walked.begin(), walked.end());
    const std::vector<std::string> expected { row.bytes, row.bytes + ".txt", row.bytes + "/inner.txt" };
    EXPECT_EQ (walked, expected);

    // Only the .txt file and the folder sit at the top level.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    const auto children = temp.folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_EQ (children.size(), 1);
    EXPECT_EQ (bytesOf (children[0].getFileName()), row.bytes + ".txt");
    EXPECT_EQ (bytesOf (children[0].getFileNameWithoutExtension()), row.bytes);
    EXPECT_EQ (children[0], file);
    // Moves the file into the folder that bears the same byte name, so both names must resolve on
    // disk.
    EXPECT_TRUE (children[0].moveFileTo (folder.getChildFile (children[0].getFileName())));
    EXPECT_TRUE (folder.getChildFile (juce::String (row.bytes) + ".txt").existsAsFile());
    EXPECT_TRUE (folder.deleteRecursively());
    EXPECT_FALSE (folder.exists());
}

TEST_P (ForeignTextRows, AHomeFolderNamedSoIsTheHomeFolder)
{
    const auto& row = GetParam();
    const TempFolder temp;
    const auto home = temp.folder.getChildFile (juce::String (row.bytes));
    ASSERT_TRUE (home.createDirectory());
    // While scopedHome lives, the checks below expect the home directory to be `home`.
    const ScopedHome scopedHome (home);
    setenv ("KG_FOREIGN_TEXT", row.bytes.c_str(), 1);

    EXPECT_EQ (bytesOf (juce::SystemStats::getEnvironmentVariable ("KG_FOREIGN_TEXT", {})), row.bytes);
    // Unset right after reading, so later tests see no such variable.
    unsetenv ("KG_FOREIGN_TEXT");
    const auto found = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (bytesOf (found.getFullPathName()), bytesOf (home.getFullPathName()));
    EXPECT_TRUE (found.isDirectory());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The documents folder must be found inside the byte-named home, and it must be writable
    // there.
    EXPECT_TRUE (documents.isAChildOf (home)) << documents.getFullPathName();
    EXPECT_TRUE (documents.createDirectory());
    EXPECT_TRUE (documents.getChildFile ("x.txt").replaceWithText ("x"));
}

TEST_P (ForeignTextRows, XmlAndJsonHoldingTheBytesParse)
{
    const auto& row = GetParam();
    const auto text = juce::String::fromUTF8 (row.bytes.c_str());
    const auto expected = chars (row.readable);

    // The bytes appear both as an attribute value and as text, and both must read back as the
    // readable characters.
    const auto xml = juce::parseXML (juce::String ("<p name=\"") + text + "\">" + text + "</p>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), expected);
    EXPECT_EQ (xml->getAllSubText(), expected);
    // JUCE writes every character past ASCII as a reference: what comes back is well-formed.
    const auto again = juce::parseXML (xml->toString());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (bytesOf (again->getStringAttribute ("name")), row.readable);

    const auto json = juce::JSON::parse (juce::String ("{\"name\": \"") + text + "\"}");
    // JSON strings must decode the stray bytes the same way XML does.
    EXPECT_EQ (json.getProperty ("name", {}).toString(), expected);
}

// Any bytes at all, not only the table's: every walk of a string agrees with every other, and
// nothing reads or writes past a block.
TEST (ForeignTextTest, RandomBytesDecodeTheSameWayEverywhere)
{
    // A fixed seed makes any failing byte string repeat.
    juce::Random random (20261216);
    for (int round = 0; round < 20000; ++round)
    {
        std::string bytes;
        const int length = 1 + random.nextInt (12);
        for (int i = 0; i < length; ++i)
        {
            const int kind = random.nextInt (10);
            // Kinds 0 to 2 give a letter (30%), 3 to 5 a continuation byte 0x80..0xbf (30%), and 6
            // to 9 a lead byte 0xc0..0xff (40%), so stray and truncated sequences are common.
            bytes += (char) (kind < 3 ? 'a' + random.nextInt (26) : kind < 6 ? 0x80 + random.nextInt (0x40) : 0xc0 + random.nextInt (0x40));
        }
        const ExactBlock block (bytes);
        const auto s = juce::String (juce::CharPointer_UTF8 (block.data.get()));

        size_t forwards = 0, backwards = 0;
        for (auto c = s.getCharPointer(); ! c.isEmpty(); ++c)
            ++forwards;
        for (auto c = s.getCharPointer().findTerminatingNull(); c > s.getCharPointer(); --c)
            ++backwards;
        // Going through UTF-32 re-encodes every character, turning each stray byte into a
        // well-formed sequence.
        const auto wide = juce::String (s.toUTF32());

        ASSERT_EQ (bytesOf (s), bytes);
        ASSERT_EQ ((size_t) s.length(), forwards);
        ASSERT_EQ (backwards, forwards);
        ASSERT_EQ (wide, s);
        // ReadableText::of must decode exactly as JUCE's own re-encoding does.
        ASSERT_EQ (bytesOf (wide), bytesOf (kvb::ReadableText::of (s)));
        ASSERT_TRUE (kvb::ReadableText::isWellFormed (wide));
        // Giving the size must produce the same string as reading up to the null.
        ASSERT_EQ (juce::String::fromUTF8 (block.data.get(), block.size), s);
    }
}
