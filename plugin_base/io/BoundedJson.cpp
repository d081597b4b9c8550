#include "plugin_base/io/BoundedJson.h"

namespace kvb
{

int BoundedJson::measureDepth (const juce::String& text, int limit)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;
    // The walk needs to agree with the parser only up to the parser's first error: the parser
    // stops there and builds nothing more.
    for (;;)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case 0:
                return deepest;

            case '[':
            case '{':
                if (++depth > limit)
                    return -1;
                deepest = juce::jmax (deepest, depth);
                break;

            case ']':
            case '}':
                depth = juce::jmax (0, depth - 1);
                break;

            case '"':
            case '\'':
                // A string runs to its own quote; a backslash takes the next character, whatever
                // it is (a \u escape's four characters are hex digits, or the parse fails).
                for (;;)
                {
                    const auto s = p.getAndAdvance();
                    if (s == 0)
                        return deepest;
                    if (s == c)
                        break;
                    if (s == '\\' && p.getAndAdvance() == 0)
                        return deepest;
                }
                break;

            case '-':
                // The parser reads the character after a minus (and its white space) as the first
                // digit without looking at it, so a quote or bracket there opens nothing.
                p = p.findEndOfWhitespace();
                if (p.getAndAdvance() == 0)
                    return deepest;
                break;

            default:
                break;
        }
    }
}

juce::var BoundedJson::parse (const juce::String& text, int limit)
{
    if (measureDepth (text, limit) < 0)
        return {};
    return juce::JSON::parse (text);
}

} // namespace kvb
