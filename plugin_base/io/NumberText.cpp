#include "plugin_base/io/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kvb
{

std::optional<double> NumberText::parseFinite (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    const auto* first = utf8.data() + (! utf8.empty() && utf8.front() == '+' ? 1 : 0);
    const auto* last = utf8.data() + utf8.size();
    if (first != last && first != utf8.data() && *first == '-')
        return std::nullopt;
    // std::from_chars reads as "C" does, whatever the locale (and no hexadecimal).
    double parsed = 0.0;
    const auto [end, error] = std::from_chars (first, last, parsed);
    if (first == last || error != std::errc() || end != last || ! std::isfinite (parsed))
        return std::nullopt;
    return parsed;
}

std::optional<double> NumberText::parseLeading (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto start = p.findEndOfWhitespace();
    // JUCE's reader leaves the pointer where the blanks end when no number starts there.
    const auto value = juce::CharacterFunctions::readDoubleValue (p);
    if (p == start || std::isnan (value))
        return std::nullopt;
    return value;
}

} // namespace kvb
