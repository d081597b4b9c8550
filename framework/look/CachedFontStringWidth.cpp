/*
 * Measures text widths through one shared instance. A lookup walks the per-font entries, comparing
 * fonts for equality, then checks the matching entry's hash map. On a miss it measures with the
 * font and stores the result, adding a new entry when the font is new.
 */
#include "framework/look/CachedFontStringWidth.h"

#include <cmath>

namespace cmn
{
JUCE_IMPLEMENT_SINGLETON (CachedFontStringWidth)

CachedFontStringWidth::~CachedFontStringWidth()
{
    // Clears the singleton pointer, so a later getInstance builds a new cache rather than
    // returning this deleted one.
    clearSingletonInstance();
}

juce::uint32 CachedFontStringWidth::hashText (const juce::String& text)
{
    juce::uint32 hash = 0x811c9dc5u;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The byte is sign-extended before the xor: a UTF-8 byte 0xC3 is xored in as 0xFFFFFFC3.
        hash ^= (juce::uint32) (juce::int32) (signed char) *p;
        hash *= 16777619u;
    }
    return hash;
}

float CachedFontStringWidth::getStringWidth (const juce::Font& font, const juce::String& text)
{
    const auto hash = hashText (text);
    for (auto& entry : entries)
    {
        if (entry.font == font)
        {
            if (const auto found = entry.widths.find (hash); found != entry.widths.end())
                return found->second;
            const auto width = font.getStringWidthFloat (text);
            entry.widths.emplace (hash, width);
            return width;
        }
    }

    const auto width = std::ceil (font.getStringWidthFloat (text));
    entries.push_back ({ font, { { hash, width } } });
    return width;
}
} // namespace cmn
