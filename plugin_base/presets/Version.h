#pragma once

#include <juce_core/juce_core.h>
#include <compare>
#include <string_view>

namespace kvb
{

/** A major.minor.patch triple carried by stored data, so readers can adapt older states.
    Ordered field by field. */
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto operator<=> (const Version&) const = default;
    bool operator== (const Version&) const = default;

    /** "major.minor.patch", each field in plain decimal. */
    juce::String toString() const;

    /** Tolerant reader for versions found in stored XML: ignores every character other than
        digits and dots and never fails (missing fields read as 0, oversized ones saturate). */
    static Version fromString (const juce::String& text);
};

/** Strict reader for literal version texts in the code. Exactly two dots, else 0.0.0;
    throws std::invalid_argument when a field holds no digit. */
Version parseVersion (std::string_view text);

/** The version every state and preset is written with. */
inline constexpr const char* currentDataVersion = "1.0.0";

/** The "state_version" attribute of a stored state, 1.0.0 when it has none. */
Version readStateVersion (const juce::XmlElement& element);

/** Stamps a state written now with the current data version. */
void writeStateVersion (juce::XmlElement& element);

} // namespace kvb
