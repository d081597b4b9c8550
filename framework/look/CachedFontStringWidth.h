#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>
#include <vector>

namespace cmn
{
/** Remembers string widths per font for components that measure text on every paint (a number
    that changes while dragged). Texts are keyed by a 32-bit hash, so two texts of one hash in one
    font share a width. The cache never shrinks.

    Message thread only: no lock.
*/
class CachedFontStringWidth : public juce::DeletedAtShutdown
{
public:
    ~CachedFontStringWidth() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (CachedFontStringWidth, false)

    /** The width of the text in the font, measured once. The first width cached for a font is
        rounded up to a whole number; later ones are kept as measured. */
    float getStringWidth (const juce::Font& font, const juce::String& text);

    /** 32-bit FNV-1a of the text's UTF-8 bytes, each taken as a signed byte (so bytes above
        0x7f hash unlike cmn::fnv1a, which takes them unsigned). */
    static juce::uint32 hashText (const juce::String& text);

private:
    CachedFontStringWidth() = default;

    struct Entry
    {
        juce::Font font;
        std::unordered_map<juce::uint32, float> widths;
    };
    std::vector<Entry> entries;
};
} // namespace cmn
