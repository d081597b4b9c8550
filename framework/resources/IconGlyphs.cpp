/*
 * Defines one-character strings in cmn::glyph, each holding a single code point between 0x21 and
 * 0xac, of the kind drawIconGlyph in Fonts.cpp centres in a box. Names of the form uXXXX spell
 * their own code point in hex; the others name a use. all() gathers pointers to all 82 constants
 * in declaration order, which never descends by code point. These are dynamically initialised
 * namespace-scope objects, so code run from another file's static initialiser can see them before
 * they are constructed.
 */
#include "framework/resources/IconGlyphs.h"

namespace cmn::glyph
{
// menu and u0021 hold the same code point, 0x21, so the two compare equal and all() lists 82
// entries for 81 distinct characters.
const juce::String menu { juce::String::charToString ((juce::juce_wchar) 0x21) };
const juce::String u0021 { juce::String::charToString ((juce::juce_wchar) 0x21) };
const juce::String u0022 { juce::String::charToString ((juce::juce_wchar) 0x22) };
const juce::String u0023 { juce::String::charToString ((juce::juce_wchar) 0x23) };
// Named constants sit among the uXXXX ones at their own code points: clear is 0x24, and the
// sequence stays contiguous from 0x21 to 0x55.
const juce::String clear { juce::String::charToString ((juce::juce_wchar) 0x24) };
const juce::String u0025 { juce::String::charToString ((juce::juce_wchar) 0x25) };
const juce::String u0026 { juce::String::charToString ((juce::juce_wchar) 0x26) };
const juce::String u0027 { juce::String::charToString ((juce::juce_wchar) 0x27) };
const juce::String save { juce::String::charToString ((juce::juce_wchar) 0x28) };
const juce::String saveAs { juce::String::charToString ((juce::juce_wchar) 0x29) };
const juce::String u002A { juce::String::charToString ((juce::juce_wchar) 0x2a) };
const juce::String u002B { juce::String::charToString ((juce::juce_wchar) 0x2b) };
const juce::String u002C { juce::String::charToString ((juce::juce_wchar) 0x2c) };
const juce::String u002D { juce::String::charToString ((juce::juce_wchar) 0x2d) };
const juce::String warning { juce::String::charToString ((juce::juce_wchar) 0x2e) };
const juce::String u002F { juce::String::charToString ((juce::juce_wchar) 0x2f) };
const juce::String u0030 { juce::String::charToString ((juce::juce_wchar) 0x30) };
const juce::String u0031 { juce::String::charToString ((juce::juce_wchar) 0x31) };
const juce::String u0032 { juce::String::charToString ((juce::juce_wchar) 0x32) };
const juce::String u0033 { juce::String::charToString ((juce::juce_wchar) 0x33) };
const juce::String u0034 { juce::String::charToString ((juce::juce_wchar) 0x34) };
const juce::String u0035 { juce::String::charToString ((juce::juce_wchar) 0x35) };
const juce::String undo { juce::String::charToString ((juce::juce_wchar) 0x36) };
const juce::String redo { juce::String::charToString ((juce::juce_wchar) 0x37) };
const juce::String u0038 { juce::String::charToString ((juce::juce_wchar) 0x38) };
const juce::String reset { juce::String::charToString ((juce::juce_wchar) 0x39) };
const juce::String u003A { juce::String::charToString ((juce::juce_wchar) 0x3a) };
const juce::String previous { juce::String::charToString ((juce::juce_wchar) 0x3b) };
const juce::String next { juce::String::charToString ((juce::juce_wchar) 0x3c) };
const juce::String fewer { juce::String::charToString ((juce::juce_wchar) 0x3d) };
const juce::String more { juce::String::charToString ((juce::juce_wchar) 0x3e) };
const juce::String u003F { juce::String::charToString ((juce::juce_wchar) 0x3f) };
const juce::String u0040 { juce::String::charToString ((juce::juce_wchar) 0x40) };
// search is 0x41, the same character that drawCornerGlyph passes as the literal "A".
const juce::String search { juce::String::charToString ((juce::juce_wchar) 0x41) };
const juce::String u0042 { juce::String::charToString ((juce::juce_wchar) 0x42) };
const juce::String audio { juce::String::charToString ((juce::juce_wchar) 0x43) };
const juce::String u0044 { juce::String::charToString ((juce::juce_wchar) 0x44) };
const juce::String u0045 { juce::String::charToString ((juce::juce_wchar) 0x45) };
const juce::String u0046 { juce::String::charToString ((juce::juce_wchar) 0x46) };
const juce::String info { juce::String::charToString ((juce::juce_wchar) 0x47) };
const juce::String question { juce::String::charToString ((juce::juce_wchar) 0x48) };
const juce::String u0049 { juce::String::charToString ((juce::juce_wchar) 0x49) };
const juce::String u004A { juce::String::charToString ((juce::juce_wchar) 0x4a) };
const juce::String power { juce::String::charToString ((juce::juce_wchar) 0x4b) };
const juce::String remove { juce::String::charToString ((juce::juce_wchar) 0x4c) };
const juce::String u004D { juce::String::charToString ((juce::juce_wchar) 0x4d) };
const juce::String u004E { juce::String::charToString ((juce::juce_wchar) 0x4e) };
const juce::String externalLink { juce::String::charToString ((juce::juce_wchar) 0x4f) };
const juce::String u0050 { juce::String::charToString ((juce::juce_wchar) 0x50) };
const juce::String cpu { juce::String::charToString ((juce::juce_wchar) 0x51) };
// stateA, copyAToB, stateB and copyBToA take the consecutive points 0x52 to 0x55.
const juce::String stateA { juce::String::charToString ((juce::juce_wchar) 0x52) };
const juce::String copyAToB { juce::String::charToString ((juce::juce_wchar) 0x53) };
const juce::String stateB { juce::String::charToString ((juce::juce_wchar) 0x54) };
const juce::String copyBToA { juce::String::charToString ((juce::juce_wchar) 0x55) };
// After 0x55 the run breaks: the next constant is 0x5a, and 0x5b, 0x5c and 0x5f get no constant
// either, so a code point alone does not give an index in all().
const juce::String u005A { juce::String::charToString ((juce::juce_wchar) 0x5a) };
const juce::String u005D { juce::String::charToString ((juce::juce_wchar) 0x5d) };
const juce::String u005E { juce::String::charToString ((juce::juce_wchar) 0x5e) };
const juce::String u0060 { juce::String::charToString ((juce::juce_wchar) 0x60) };
const juce::String u0061 { juce::String::charToString ((juce::juce_wchar) 0x61) };
const juce::String u0062 { juce::String::charToString ((juce::juce_wchar) 0x62) };
// compactView, fullView, scale and oversampling continue right after u0062 at 0x63 to 0x66.
const juce::String compactView { juce::String::charToString ((juce::juce_wchar) 0x63) };
const juce::String fullView { juce::String::charToString ((juce::juce_wchar) 0x64) };
const juce::String scale { juce::String::charToString ((juce::juce_wchar) 0x65) };
const juce::String oversampling { juce::String::charToString ((juce::juce_wchar) 0x66) };
// dryWet follows oversampling at 0x69, so 0x67 and 0x68 have no constant.
const juce::String dryWet { juce::String::charToString ((juce::juce_wchar) 0x69) };
const juce::String u006A { juce::String::charToString ((juce::juce_wchar) 0x6a) };
const juce::String folder { juce::String::charToString ((juce::juce_wchar) 0x6b) };
const juce::String u006C { juce::String::charToString ((juce::juce_wchar) 0x6c) };
const juce::String u006D { juce::String::charToString ((juce::juce_wchar) 0x6d) };
const juce::String u006E { juce::String::charToString ((juce::juce_wchar) 0x6e) };
// A second run starts here and holds the twelve points 0xa1 to 0xac, all as uXXXX constants.
const juce::String u00A1 { juce::String::charToString ((juce::juce_wchar) 0xa1) };
const juce::String u00A2 { juce::String::charToString ((juce::juce_wchar) 0xa2) };
const juce::String u00A3 { juce::String::charToString ((juce::juce_wchar) 0xa3) };
const juce::String u00A4 { juce::String::charToString ((juce::juce_wchar) 0xa4) };
const juce::String u00A5 { juce::String::charToString ((juce::juce_wchar) 0xa5) };
const juce::String u00A6 { juce::String::charToString ((juce::juce_wchar) 0xa6) };
const juce::String u00A7 { juce::String::charToString ((juce::juce_wchar) 0xa7) };
const juce::String u00A8 { juce::String::charToString ((juce::juce_wchar) 0xa8) };
const juce::String u00A9 { juce::String::charToString ((juce::juce_wchar) 0xa9) };
const juce::String u00AA { juce::String::charToString ((juce::juce_wchar) 0xaa) };
const juce::String u00AB { juce::String::charToString ((juce::juce_wchar) 0xab) };
const juce::String u00AC { juce::String::charToString ((juce::juce_wchar) 0xac) };

// Returns the 82 pointers in declaration order. The duplicate 0x21 shifts every later position by
// one, so search (0x41) sits at index 33 rather than 0x41 − 0x21 = 32.
const std::array<const juce::String*, 82>& all()
{
    // A function-local static, built once on the first call; C++ makes that initialisation
    // thread-safe, and it stores pointers only, so no string is copied.
    static const std::array<const juce::String*, 82> glyphs {
        &menu, &u0021, &u0022, &u0023, &clear, &u0025, &u0026, &u0027, &save, &saveAs, &u002A, &u002B, &u002C,
        &u002D, &warning, &u002F, &u0030, &u0031, &u0032, &u0033, &u0034, &u0035, &undo, &redo, &u0038,
        &reset, &u003A, &previous, &next, &fewer, &more, &u003F, &u0040, &search, &u0042, &audio, &u0044,
        &u0045, &u0046, &info, &question, &u0049, &u004A, &power, &remove, &u004D, &u004E, &externalLink,
        &u0050, &cpu, &stateA, &copyAToB, &stateB, &copyBToA, &u005A, &u005D, &u005E, &u0060, &u0061, &u0062,
        &compactView, &fullView, &scale, &oversampling, &dryWet, &u006A, &folder, &u006C, &u006D, &u006E,
        &u00A1, &u00A2, &u00A3, &u00A4, &u00A5, &u00A6, &u00A7, &u00A8, &u00A9, &u00AA, &u00AB, &u00AC
    };
    // The reference stays valid for the program's life, and each pointer targets the namespace
    // constant itself, so comparing an entry with &glyph::search identifies that entry.
    return glyphs;
}
} // namespace cmn::glyph
