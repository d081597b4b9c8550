/*
 * Reads and writes major.minor.patch versions: a tolerant reader for stored XML, a strict reader
 * for texts in the code, and helpers that read or stamp the "state_version" attribute, using the
 * current data version when it is absent.
 */
#include "plugin_base/presets/Version.h"

#include <limits>
#include <stdexcept>

namespace kvb
{

namespace
{
const juce::Identifier stateVersionAttribute { "state_version" };

// Gets only digits, since fromString strips everything but digits and dots before splitting;
// returns INT_MAX once the running value passes it, so "99999999999" reads as 2147483647.
int parseSaturated (const juce::String& digits)
{
    if (digits.isEmpty())
        return 0;

    juce::int64 value = 0;
    for (auto c : digits)
    {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return (int) value;
}

// Skips leading non-digits, takes a '-' right before the first digit as the sign, reads the digit
// run capped at INT_MAX and ignores what follows: "v-12rc" gives -12.
int parseStrictPiece (std::string_view piece)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    size_t first = 0;
    while (first < piece.size() && ! isDigit (piece[first]))
        ++first;

    if (first == piece.size())
        throw std::invalid_argument ("version field without digits");

    const bool negative = first > 0 && piece[first - 1] == '-';

    juce::int64 value = 0;
    for (size_t i = first; i < piece.size() && isDigit (piece[i]); ++i)
        value = std::min<juce::int64> (value * 10 + (piece[i] - '0'), std::numeric_limits<int>::max());

    return (int) (negative ? -value : value);
}
} // namespace

juce::String Version::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

Version Version::fromString (const juce::String& text)
{
    const auto kept = text.retainCharacters ("1234567890.");
    if (kept.isEmpty())
        return {};

    juce::StringArray pieces;
    pieces.addTokens (kept, ".", {});

    Version v;
    int* fields[] = { &v.major, &v.minor, &v.patch };
    // Pieces past the third are ignored and missing ones stay 0, so "2.5" reads as 2.5.0.
    for (int i = 0; i < 3 && i < pieces.size(); ++i)
        *fields[i] = parseSaturated (pieces[i]);
    return v;
}

Version parseVersion (std::string_view text)
{
    const auto dot1 = text.find ('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find ('.', dot1 + 1);
    if (dot2 == std::string_view::npos || text.find ('.', dot2 + 1) != std::string_view::npos)
        return {};

    return { parseStrictPiece (text.substr (0, dot1)),
             parseStrictPiece (text.substr (dot1 + 1, dot2 - dot1 - 1)),
             parseStrictPiece (text.substr (dot2 + 1)) };
}

Version readStateVersion (const juce::XmlElement& element)
{
    return Version::fromString (element.getStringAttribute (stateVersionAttribute, currentDataVersion));
}

void writeStateVersion (juce::XmlElement& element)
{
    element.setAttribute (stateVersionAttribute, currentDataVersion);
}

} // namespace kvb
