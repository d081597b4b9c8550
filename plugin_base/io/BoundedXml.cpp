#include "plugin_base/io/BoundedXml.h"

#include <string_view>
#include <unordered_set>

namespace kvb
{
namespace
{
using Ptr = juce::CharPointer_UTF8;
using juce::juce_wchar;

// The parser's own test for name characters.
bool isIdentifierChar (juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
    if ((int) c >= 0 && (int) c < (int) juce::numElementsInArray (legalChars) * 32)
        return (legalChars[c >> 5] & (juce::uint32) (1u << (c & 31))) != 0;
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Ptr findEndOfToken (Ptr p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

/** Walks a text the way juce::XmlDocument reads it, step for step, with a level counter where
    the parser recurses, and builds nothing. It must never see less depth than the parser will:
    every branch below is the parser's own, including how it carries on after an error (it does
    not stop at the first one, and the text after a broken tag is read on as content). */
class DepthWalk
{
public:
    DepthWalk (Ptr text, int maxLevels) : input (text), limit (maxLevels) {}

    /** The deepest level, or -1 when refused. */
    int run()
    {
        if (input.isEmpty())
            return 0;
        if (! parseHeader())
            return 0;
        if (! parseDTD())
            return refused ? -1 : 0;

        const auto first = startElement();
        if (refused)
            return -1;
        if (first != Element::open)
            return first == Element::leaf ? 1 : 0;

        int depth = 1, deepest = 1;
        while (depth > 0)
        {
            const auto before = input;
            const bool wasOutOfData = outOfData;
            const auto step = childStep();
            if (refused)
                return -1;
            if (step == Step::close)
            {
                --depth;
            }
            else if (step == Step::open)
            {
                if (++depth > limit)
                    return -1;
                deepest = juce::jmax (deepest, depth);
            }
            else if (step == Step::leaf)
            {
                // An element without children is one level more than its parent, too.
                if (depth + 1 > limit)
                    return -1;
                deepest = juce::jmax (deepest, depth + 1);
            }
            else if (input == before && outOfData == wasOutOfData)
            {
                // The parser would repeat this step for ever (a processing instruction before
                // text in an element makes it roll back to where it started).
                return -1;
            }
        }
        return deepest;
    }

private:
    enum class Element { none, leaf, open };
    enum class Step { close, next, leaf, open };

    juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    void skipNextWhiteSpace() noexcept
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }
            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeComment + 3;
                    continue;
                }
                if (input[1] == '?')
                {
                    input += 2;
                    const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));
                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeBracket + 2;
                    continue;
                }
            }
            break;
        }
    }

    bool parseHeader() noexcept
    {
        skipNextWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
            if (headerEnd.isEmpty())
                return false;
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        return true;
    }

    bool parseDTD()
    {
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
            return true;

        input += 9;
        const auto start = input;
        for (int n = 1; n > 0;)
        {
            const auto c = readNextChar();
            if (outOfData)
                return false;
            if (c == '<')
                ++n;
            else if (c == '>')
                --n;
        }
        // Entities declared in the document would be expanded, and parsed as markup, by rules
        // of their own, and an external one read from a file beside a document parsed from a
        // file (a FIFO or a device there too); nothing written here declares any.
        if (const juce::String dtd (start, input); dtd.containsChar ('[') || dtd.containsIgnoreCase ("system"))
        {
            refused = true;
            return false;
        }
        return true;
    }

    /** Steps over an entity as the parser does. True when the parser would read the entity's
        text as markup (an undeclared entity whose name starts with '<'). */
    bool readEntity()
    {
        ++input;
        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
            input += 4;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)
            input += 5;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
            input += 5;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)
            input += 3;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
            input += 3;
        else if (*input == '#')
        {
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;
                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;
                    ++input;
                }
                // The parser steps over whatever ended the number, the end of the text too.
                if (*input == 0)
                {
                    refused = true;
                    return false;
                }
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;
                for (;;)
                {
                    const auto c = input[0];
                    if (c == 0)
                        return false;
                    if (c == ';')
                        break;
                    if (++numChars > 12)
                        break;
                    ++input;
                }
                ++input;
            }
        }
        else
        {
            const auto closingSemiColon = input.indexOf ((juce_wchar) ';');
            if (closingSemiColon < 0)
            {
                outOfData = true;
            }
            else
            {
                const bool markup = *input == '<' && closingSemiColon > 1;
                input += closingSemiColon + 1;
                return markup;
            }
        }
        return false;
    }

    void readQuotedString()
    {
        const auto* stringStart = input.getAddress();
        const auto quote = readNextChar();
        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                break;
            --input;
            if (c == '&')
            {
                // The parser builds an attribute value by appending to a string that grows by
                // exactly what is appended: the text before each entity and the entity each
                // copy the whole value so far, so a value full of entities costs its length
                // times their number (2 MB of "&lt;" take minutes).
                copiedBytes += 2 * (size_t) (input.getAddress() - stringStart);
                if (copiedBytes > maxCopiedBytes)
                {
                    refused = true;
                    return;
                }
                readEntity();
                if (refused)
                    return;
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        ++input;
                        return;
                    }
                    if (character == '&')
                        break;
                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    ++input;
                }
            }
        }
    }

    /** The parser's reading of one element's start: none (no element), leaf (an element
        without children: self-closed or broken) or open (its children follow). */
    Element startElement()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Element::none;

        ++input;
        auto endOfToken = findEndOfToken (input);
        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);
            if (endOfToken == input)
                return Element::none;
        }
        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Element::leaf;
            }
            if (c == '>')
            {
                ++input;
                return Element::open;
            }
            if (isIdentifierChar (c))
            {
                const auto attNameEnd = findEndOfToken (input);
                if (attNameEnd != input)
                {
                    const std::string_view name (input.getAddress(), (size_t) (attNameEnd.getAddress() - input.getAddress()));
                    input = attNameEnd;
                    skipNextWhiteSpace();
                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        const auto nextChar = *input;
                        if (nextChar == '"' || nextChar == '\'')
                        {
                            // Here the parser makes the attribute, and its name an identifier.
                            if (! noteAttributeName (name))
                            {
                                refused = true;
                                return Element::leaf;
                            }
                            readQuotedString();
                            if (refused)
                                return Element::leaf;
                            continue;
                        }
                    }
                    else
                    {
                        return Element::leaf;
                    }
                }
            }
            return Element::leaf;
        }
    }

    /** One turn of the parser's loop over an element's children. */
    Step childStep()
    {
        const auto preWhitespaceInput = input;
        skipNextWhiteSpace();
        if (outOfData)
            return Step::close;

        if (*input == '<')
        {
            const auto c1 = input[1];
            if (c1 == '/')
            {
                const auto closeTag = input.indexOf ((juce_wchar) '>');
                if (closeTag >= 0)
                    input += closeTag + 1;
                return Step::close;
            }

            if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;
                for (;;)
                {
                    const auto c0 = *input;
                    if (c0 == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    if (c0 == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        break;
                    }
                    ++input;
                }
                return Step::next;
            }

            switch (startElement())
            {
                case Element::none: return Step::close;
                case Element::leaf: return Step::leaf;
                case Element::open: return Step::open;
            }
        }

        // A run of text: read from before the white space, as the parser does.
        input = preWhitespaceInput;
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        return Step::close;
                    }
                    input += closeComment + 3;
                    continue;
                }
                break;
            }
            if (c == 0)
            {
                outOfData = true;
                return Step::close;
            }
            if (c == '&')
            {
                if (readEntity())
                {
                    // The parser would read the entity's name as elements of its own.
                    refused = true;
                    return Step::close;
                }
                if (refused)
                    return Step::close;
            }
            else
            {
                for (;; ++input)
                {
                    auto nextChar = *input;
                    if (nextChar == '\r')
                    {
                        nextChar = '\n';
                        if (input[1] == '\n')
                            continue;
                    }
                    if (nextChar == '<' || nextChar == '&')
                        break;
                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return Step::close;
                    }
                }
            }
        }
        return Step::next;
    }

    /** False once the document would name more different attributes than the parser can take
        in bounded time: each new name goes into JUCE's process-wide pool of identifiers, a
        sorted array that moves every name after it (200 000 names in descending order take
        2.4 s in Release, 800 000 forty). */
    bool noteAttributeName (std::string_view name)
    {
        if (attributeNames.size() < (size_t) BoundedXml::maxAttributeNames)
        {
            attributeNames.insert (name);
            return true;
        }
        return attributeNames.count (name) != 0;
    }

    /** What the parser may copy while building attribute values, summed over the document. */
    static constexpr size_t maxCopiedBytes = 64 * 1024 * 1024;

    std::unordered_set<std::string_view> attributeNames;

    Ptr input;
    const int limit;
    size_t copiedBytes = 0;
    bool outOfData = false;
    bool refused = false;
};

} // namespace

int BoundedXml::measureDepth (const juce::String& text, int limit)
{
    return DepthWalk (text.getCharPointer(), limit).run();
}

std::unique_ptr<juce::XmlElement> BoundedXml::parse (const juce::String& text, int limit)
{
    if (text.isEmpty() || measureDepth (text, limit) < 0)
        return nullptr;
    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> BoundedXml::parseIfTagMatches (const juce::String& text, juce::StringRef requiredTag, int limit)
{
    auto xml = parse (text, limit);
    return xml != nullptr && xml->hasTagName (requiredTag) ? std::move (xml) : nullptr;
}

std::unique_ptr<juce::XmlElement> BoundedXml::parseBytes (const void* data, size_t size, int limit)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    return parse (juce::String::createStringFromData (data, (int) size), limit);
}

std::unique_ptr<juce::XmlElement> BoundedXml::parseFile (const juce::File& file, size_t maxBytes, RegularFile::Status* status,
                                                         int limit)
{
    juce::MemoryBlock bytes;
    const auto read = RegularFile::read (file, maxBytes, bytes);
    if (status != nullptr)
        *status = read;
    if (read != RegularFile::Status::ok)
        return nullptr;
    return parseBytes (bytes.getData(), bytes.getSize(), limit);
}

std::unique_ptr<juce::XmlElement> BoundedXml::parseProcessorBinary (const void* data, int sizeInBytes)
{
    // The layout of juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return nullptr;
    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, stringLength)));
}

} // namespace kvb
