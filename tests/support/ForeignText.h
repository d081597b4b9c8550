#pragma once

// Text that is not UTF-8, as it reaches the plug-in from older systems and other programs: file
// and folder names, a home folder, environment variables, a host's text, the clipboard. Each row
// is one way UTF-8 decoding can go wrong; the last is well-formed UTF-8, the control. `bytes` is
// what arrives; `readable` is how it should read: each byte that does not start a well-formed
// sequence as the Latin-1 character of its value.

#include <ostream>
#include <string>
#include <vector>

namespace foreignText
{
struct Row
{
    const char* name;     // a test-name fragment: letters, digits and underscores only
    std::string bytes;    // never holds a zero byte; usable as a file name (no '/')
    std::string readable; // well-formed UTF-8
};

/** For GoogleTest's messages: the row's name, not its bytes. */
inline void PrintTo (const Row& row, std::ostream* out) { *out << row.name; }

inline const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        // A lead byte with text after it: decoded short, it used to end the sizing early.
        { "e0_then_text", "D\xE0 Capo crunch tone", "D\xC3\xA0 Capo crunch tone" },
        { "x80_then_text", "5\x80 pedal sound", "5\xC2\x80 pedal sound" },
        { "c0_then_text", "\xC0 la carte", "\xC3\x80 la carte" },
        { "f0_then_text", "\xF0gg drive", "\xC3\xB0gg drive" },
        // The same bytes last: a lead byte announcing more bytes than are left before the end.
        { "e0_at_end", "Voix \xE0", "Voix \xC3\xA0" },
        { "x80_at_end", "Cost 5\x80", "Cost 5\xC2\x80" },
        { "c0_at_end", "Tone \xC0", "Tone \xC3\x80" },
        { "f0_at_end", "Fuzz \xF0", "Fuzz \xC3\xB0" },
        // A continuation byte with no lead.
        { "lone_continuation", "Mid \xBF scoop", "Mid \xC2\xBF scoop" },
        // Overlong forms: '/' in two bytes, and in three.
        { "overlong_slash", "A\xC0\xAF" "B", "A\xC3\x80\xC2\xAF" "B" },
        { "overlong_three", "A\xE0\x80\xAF" "B", "A\xC3\xA0\xC2\x80\xC2\xAF" "B" },
        // Sequences cut short, inside the text and at its end.
        { "truncated_inside", "Euro \xE2\x82 sign", "Euro \xC3\xA2\xC2\x82 sign" },
        { "truncated_at_end", "Smile \xF0\x9F\x98", "Smile \xC3\xB0\xC2\x9F\xC2\x98" },
        // Well-formed UTF-8: kept as it is.
        { "utf8_control", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8" },
    };
    return table;
}
} // namespace foreignText
