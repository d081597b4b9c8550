#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kvb
{

/** Numbers in text this product reads from outside (settings, states), read the same under
    every locale. A host may set the process's locale to one that writes a decimal comma
    (setlocale (LC_ALL, "") under de_DE); the C library's strtod then stops at the ".", so that
    "1.25" and even "1.0" no longer read whole. The locale is the host's, never changed here:
    the reading below does not look at it. JUCE's String::getDoubleValue reads as "C" does too,
    and String (double) writes so under any C library locale. Any thread. */
struct NumberText
{
    /** The number `text` holds when it holds nothing else (blanks around it and one leading
        "+" aside) and that number is finite; none otherwise. */
    static std::optional<double> parseFinite (const juce::String& text);

    /** The number `text` starts with, read as JUCE's String::getDoubleValue reads it (blanks,
        a sign, digits with one point, an exponent, or "inf"), and what follows left aside: a
        typed "12.5 dB". None when the text does not start with a number, or the number is NaN.
        A byte that starts no UTF-8 sequence reads as its Latin-1 character (never a digit) and
        the reading stops at the text's end. */
    static std::optional<double> parseLeading (const juce::String& text);
};

} // namespace kvb
