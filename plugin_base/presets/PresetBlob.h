#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{

/** Container for every stored XML document (host state, preset files, factory presets):
    "KVPB", a 16-bit container version (1), the 32-bit length of the XML text, then the text
    as a zlib stream. All values little-endian. */
namespace presetBlob
{
    inline constexpr char magic[4] = { 'K', 'V', 'P', 'B' };
    inline constexpr size_t headerSize = 10;

    /** The largest XML text a blob may announce or a reader may take from a file. Stored
        states and presets are a few kilobytes; anything beyond this is damaged or hostile. */
    inline constexpr size_t maxTextSize = 16 * 1024 * 1024;
}

/** Appends the blob of the element's standard XML text to dest (after what it holds). */
void writePresetBlob (const juce::XmlElement& element, juce::MemoryBlock& dest);

/** Appends the blob of an XML text, as UTF-8, to dest. */
void writePresetBlob (const juce::String& xmlText, juce::MemoryBlock& dest);

/** The XML text in a blob, or the block's own bytes read as text when it carries no magic
    (plain XML, with or without a byte-order mark). Reads only the bytes the block holds; a
    damaged blob (short header, a stream that does not yield the announced length) gives the
    empty text, which does not parse. A text longer than `maxTextBytes` (announced, or the plain
    bytes) is never inflated or copied: the empty text, and `overLimit`, when given, is set. */
juce::String readPresetBlobText (const juce::MemoryBlock& block, size_t maxTextBytes = presetBlob::maxTextSize,
                                 bool* overLimit = nullptr);

/** readPresetBlobText followed by the XML parse; none when the data is unusable. */
std::unique_ptr<juce::XmlElement> parsePresetBlob (const juce::MemoryBlock& block,
                                                   size_t maxTextBytes = presetBlob::maxTextSize,
                                                   bool* overLimit = nullptr);

} // namespace kvb
