/*
 * Reads a version text as three numbers and gives the fixed record of the installed version.
 * leadingInteger turns each part into an int that saturates instead of overflowing.
 */
#include "framework/online/PluginVersion.h"

#include <limits>

namespace cmn
{
PluginVersion::PluginVersion (const juce::String& text) : versionText (text)
{
    juce::StringArray parts;
    // Example: " 1, 2 ..3.4" splits into "1", "2", "3", "4" once parts are trimmed and empty ones
    // dropped, which gives 1.2.3.
    parts.addTokens (text, ",.", {});
    parts.trim();
    parts.removeEmptyStrings();

    int* const fields[] = { &major, &minor, &patch };
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        *fields[i] = leadingInteger (parts[i]);
}

PluginVersion PluginVersion::installed()
{
    return PluginVersion ("1.0.0");
}

int PluginVersion::leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // A server's version text is outside input: a long run of digits must not overflow.
    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Example: "99999999999" stops growing at 2147483648, so the result caps at 2147483647,
        // and with a leading "-" it is -2147483648.
        value = juce::jmin (limit + 1, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }
    return (int) (negative ? juce::jmax (-value, (juce::int64) std::numeric_limits<int>::min())
                           : juce::jmin (value, limit));
}
} // namespace cmn
