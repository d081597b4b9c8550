/*
 * Checks the preset blob format that writePresetBlob appends: the four-byte "KVPB" magic, two
 * version bytes 1 and 0, the text's UTF-8 byte length as a little-endian 32-bit value, then a zlib
 * stream of the XML text. readPresetBlobText reverses this. When the magic is not at the start, it
 * reads the block as plain text, accepting a UTF-8 BOM, a UTF-16LE BOM and Windows-1252 bytes. It
 * returns empty text for any damaged blob, and parsePresetBlob then returns null.
 */
#include <gtest/gtest.h>
#include "plugin_base/presets/PresetBlob.h"

namespace
{
// The name attribute holds a non-ASCII letter and characters XML must escape, and the long
// attribute makes toString wrap its output.
std::unique_ptr<juce::XmlElement> sampleElement()
{
    auto e = std::make_unique<juce::XmlElement> ("Preset");
    e->setAttribute ("name", "Fünf & <six>");
    e->setAttribute ("a_rather_long_attribute_name", "so that the line has to wrap somewhere");
    e->setAttribute ("another", 42);
    auto* child = e->createNewChildElement ("effect_chain");
    child->setAttribute ("state_version", "1.0.0");
    child->createNewChildElement ("effect")->setAttribute ("uid", "DE2EDDF3-09E2-4116-8F81-60263E4A0451");
    return e;
}

// Builds raw bytes from ints; each value must fit in one byte.
juce::MemoryBlock bytes (std::initializer_list<int> list)
{
    juce::MemoryBlock b;
    for (auto v : list)
        b.append (&v, 1); // little-endian machine: the low byte
    return b;
}

// Builds a valid-looking blob header with the given announced length; for example, 0x01020304 is
// written as 04 03 02 01.
juce::MemoryBlock header (juce::uint32 length)
{
    juce::MemoryBlock b ("KVPB", 4);
    const juce::uint8 h[] = { 1, 0, (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16),
                              (juce::uint8) (length >> 24) };
    b.append (h, sizeof (h));
    return b;
}
} // namespace

TEST (PresetBlob, RoundTripKeepsTextByteForByte)
{
    const auto e = sampleElement();
    juce::MemoryBlock blob;
    kvb::writePresetBlob (*e, blob);

    const auto expected = e->toString();
    // toString ends its lines with CRLF, so a byte-for-byte match shows the line endings survive
    // compression.
    ASSERT_TRUE (expected.endsWith ("\r\n"));

    const auto* b = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "KVPB");
    EXPECT_EQ (b[4], 1);
    EXPECT_EQ (b[5], 0);
    // The length counts UTF-8 bytes, not characters: the ü in the name takes two bytes.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 6), (juce::uint32) expected.getNumBytesAsUTF8());
    EXPECT_EQ (b[10], 0x78); // zlib header at level 5
    EXPECT_EQ (b[11], 0x5E);

    const auto text = kvb::readPresetBlobText (blob);
    EXPECT_EQ (text, expected);
    auto back = juce::parseXML (text);
    ASSERT_NE (back, nullptr);
    // With false, attribute order is compared as well.
    EXPECT_TRUE (back->isEquivalentTo (e.get(), false));
}

TEST (PresetBlob, WritingAppendsAfterExistingBytes)
{
    juce::MemoryBlock blob ("abc", 3);
    kvb::writePresetBlob (*sampleElement(), blob);
    // The blob starts after the three bytes the block already held, at offset 3.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 3, 4), "KVPB");
    // Without the magic in front, a reader takes the whole block as text.
    EXPECT_TRUE (kvb::readPresetBlobText (blob).startsWith ("abcKVPB"));
    // "abcKVPB..." followed by compressed bytes is not well-formed XML, so parsing gives null.
    EXPECT_EQ (kvb::parsePresetBlob (blob), nullptr);
}

TEST (PresetBlob, PlainTextInputs)
{
    const juce::String xml ("<state a=\"1\"/>");
    struct Case { const char* what; juce::MemoryBlock data; juce::String expected; };

    // The UTF-8 byte-order mark, which the reader must drop before the text.
    juce::MemoryBlock bom ("\xEF\xBB\xBF", 3);
    bom.append (xml.toRawUTF8(), xml.getNumBytesAsUTF8());

    // A UTF-16LE byte-order mark followed by one 16-bit unit per character; the XML is ASCII, so
    // each unit is just the character code.
    juce::MemoryBlock utf16 ("\xFF\xFE", 2);
    for (auto c : xml)
    {
        const juce::uint16 unit = (juce::uint16) c;
        utf16.append (&unit, 2);
    }

    // The cp1252 case holds bytes that are not valid UTF-8; the reader takes them as Windows-1252,
    // where 0x93 and 0x94 are the curly quotes that the expected string spells in UTF-8.
    const Case cases[] = {
        { "plain", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()), xml },
        { "utf8 bom", bom, xml },
        { "utf16le bom", utf16, xml },
        { "one byte", juce::MemoryBlock ("<", 1), "<" },
        { "empty", juce::MemoryBlock(), {} },
        { "cp1252", bytes ({ 0x93, 0x41, 0x94 }), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c" "A" "\xe2\x80\x9d")) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::readPresetBlobText (c.data), c.expected) << c.what;

    EXPECT_NE (kvb::parsePresetBlob (bom), nullptr);
    EXPECT_NE (kvb::parsePresetBlob (utf16), nullptr);
    // A lone "<" still reads as text, but it is not well-formed XML, so parsing gives null.
    EXPECT_EQ (kvb::parsePresetBlob (juce::MemoryBlock ("<", 1)), nullptr);
}

TEST (PresetBlob, DamagedBlobsAreRejectedWithoutOverreading)
{
    juce::MemoryBlock good;
    kvb::writePresetBlob (*sampleElement(), good);
    // Bytes 6 to 9 hold the announced text length, and the zlib stream starts at byte 10; the
    // cases below pair pieces of this good stream with forged headers.
    const auto textSize = juce::ByteOrder::littleEndianInt (static_cast<const char*> (good.getData()) + 6);
    const juce::MemoryBlock stream (static_cast<const char*> (good.getData()) + 10, good.getSize() - 10);

    auto withHeader = [&] (juce::uint32 length, const void* data, size_t size)
    {
        auto b = header (length);
        b.append (data, size);
        return b;
    };

    juce::MemoryBlock flipped = good;
    // XORs every seventh byte from offset 20 onward, which damages the compressed stream while
    // leaving the header intact.
    for (size_t i = 20; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5A);

    struct Case { const char* what; juce::MemoryBlock data; };
    // Every case here must give empty text: a header that is too short, a stream that is missing,
    // cut or garbled, a length above maxTextSize, or a length longer than the stream decompresses
    // to, even by one byte.
    const Case cases[] = {
        { "magic only", juce::MemoryBlock ("KVPB", 4) },
        { "short header", juce::MemoryBlock ("KVPB\x01\x00\x10", 7) },
        { "header without stream", header (textSize) },
        { "absurd length", withHeader (0xFFFFFFFFu, stream.getData(), stream.getSize()) },
        { "length beyond cap", withHeader ((juce::uint32) kvb::presetBlob::maxTextSize + 1, stream.getData(), stream.getSize()) },
        { "truncated stream", withHeader (textSize, stream.getData(), stream.getSize() / 2) },
        { "stream of garbage", withHeader (textSize, "\x01\x02\x03\x04\x05\x06\x07\x08", 8) },
        { "damaged stream", flipped },
        { "stream header only", withHeader (textSize, "\x78\x5E", 2) },
        { "whole stream, longer length announced", withHeader (textSize + 1, stream.getData(), stream.getSize()) },
    };

    for (const auto& c : cases)
    {
        // Empty text and a null element are the only failure signals these functions give.
        EXPECT_TRUE (kvb::readPresetBlobText (c.data).isEmpty()) << c.what;
        EXPECT_EQ (kvb::parsePresetBlob (c.data), nullptr) << c.what;
    }

    // Announcing less than the stream holds only ever yields the announced bytes.
    const auto shortened = withHeader (5, stream.getData(), stream.getSize());
    EXPECT_EQ (kvb::readPresetBlobText (shortened), "<?xml");
}
