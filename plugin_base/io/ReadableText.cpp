#include "plugin_base/io/ReadableText.h"

namespace kvb
{

bool ReadableText::isWellFormed (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

juce::String ReadableText::of (const juce::String& text)
{
    if (isWellFormed (text))
        return text;

    // Decoding reads each stray byte as its Latin-1 character; writing it again gives UTF-8.
    juce::MemoryOutputStream out (text.getNumBytesAsUTF8() * 2 + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.appendUTF8Char (p.getAndAdvance());
    return out.toUTF8();
}

} // namespace kvb
