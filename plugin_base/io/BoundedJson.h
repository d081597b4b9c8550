#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{

/** The one way this product reads JSON it did not make itself (the update server's document).

    JUCE's parser recurses once per array or object level, and so does the destruction of what
    it builds: a megabyte of '[' exhausts the stack of the thread that reads it. Before that
    parser sees a text, a linear walk that follows the parser's own reading rules (strings in
    either quote, escapes, the one character a minus sign always takes) measures how deep it
    would go, and a deeper text is refused. Refused text takes the same path as text that does
    not parse: the result is void. */
class BoundedJson
{
public:
    /** Far above anything the update server sends (three levels). */
    static constexpr int maxDepth = 64;

    /** The nesting JUCE's parser would reach on `text`, or -1 when it is deeper than `limit`. */
    static int measureDepth (const juce::String& text, int limit = maxDepth);

    /** juce::JSON::parse with the depth check first; void when refused or unparsable. */
    static juce::var parse (const juce::String& text, int limit = maxDepth);
};

} // namespace kvb
