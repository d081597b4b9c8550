#pragma once

#include "plugin_base/io/RegularFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kvb
{

/** The one way this product reads XML it did not just make itself (host states, preset files
    and blobs, the settings files, pasted text, resources).

    JUCE's parser recurses once per element level, so a small document nested a few ten
    thousand levels deep exhausts any thread's stack. Before that parser sees a text, a linear
    walk that follows the parser's own reading rules (comments, CDATA, processing instructions,
    quoted attribute values, entities, self-closing tags, and what it does after an error)
    measures how deep it would go; a text deeper than the limit is refused, as is a text whose
    document type declares its own entities or names an external one, that uses an entity as
    markup, on which the parser would loop for ever, whose attribute values hold so many
    entities that the parser's way of building them (a copy of the value per entity) would
    take seconds, or that names more different attributes than the parser's pooling of names
    takes in bounded time. Refused text takes the same path as text that does not parse: the
    result is null. */
class BoundedXml
{
public:
    /** Far above anything written here (states and settings nest fewer than ten levels), far
        below what a 512 KB host thread survives in the parser. */
    static constexpr int maxDepth = 256;

    /** The most different attribute names one document may use. What this product writes uses
        a few dozen (a stored graph names its connections per port, at most 8 of them). */
    static constexpr int maxAttributeNames = 4096;

    /** The cap on a settings, preset or theme file read from disk. */
    static constexpr size_t maxFileSize = 8 * 1024 * 1024;

    /** The element depth JUCE's parser would reach on `text`, or -1 when the text is refused
        (deeper than `limit`, an internal DTD subset, an entity used as markup, an entity
        that would make the parser read past the end of the text, or more than
        maxAttributeNames different attribute names). */
    static int measureDepth (const juce::String& text, int limit = maxDepth);

    /** juce::parseXML with the depth check first; null when refused or unparsable. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int limit = maxDepth);

    /** parse, keeping the result only when its tag is `requiredTag`. */
    static std::unique_ptr<juce::XmlElement> parseIfTagMatches (const juce::String& text, juce::StringRef requiredTag,
                                                               int limit = maxDepth);

    /** The bytes as text the way JUCE reads a file (UTF-8 with or without a byte-order mark,
        UTF-16 by its mark), then parse. */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t size, int limit = maxDepth);

    /** A regular file of at most `maxBytes` (RegularFile::read), then parseBytes. `status`, when
        given, tells why nothing came back from reading (ok when the file was read). */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        size_t maxBytes = maxFileSize,
                                                        RegularFile::Status* status = nullptr,
                                                        int limit = maxDepth);

    /** The data an audio processor's copyXmlToBinary writes (a magic number, the text's length,
        the text), parsed as above; null for anything else. */
    static std::unique_ptr<juce::XmlElement> parseProcessorBinary (const void* data, int sizeInBytes);
};

} // namespace kvb
