#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{

/** Text whose bytes may not be UTF-8: file and folder names from older systems, a home folder, a
    host's text. JUCE's strings (as this product builds JUCE) keep such bytes as they came, so that
    a file name still names its file, and read each byte that does not start a well-formed
    sequence as the Latin-1 character of its value. What is shown to the user or handed to a host
    is made readable here first. Any thread. */
struct ReadableText
{
    /** Whether `text` is well-formed UTF-8 throughout. */
    static bool isWellFormed (const juce::String& text);

    /** `text` as well-formed UTF-8: every byte that does not start a well-formed sequence becomes
        its Latin-1 character ("D\xE0" reads "Dà"); well-formed text comes back as it is. */
    static juce::String of (const juce::String& text);
};

} // namespace kvb
