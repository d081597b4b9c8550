#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One-character strings naming the characters of the embedded icon font; components put them
    on buttons and draw them with cmn::drawIconGlyph. Characters without a fixed use are named by
    their code. Built during static initialisation. */
namespace cmn::glyph
{
extern const juce::String menu; // '!'
extern const juce::String u0021; // '!'
extern const juce::String u0022; // '"'
extern const juce::String u0023; // '#'
extern const juce::String clear; // '$'
extern const juce::String u0025; // '%'
extern const juce::String u0026; // '&'
extern const juce::String u0027; // apostrophe
extern const juce::String save; // '('
extern const juce::String saveAs; // ')'
extern const juce::String u002A; // '*'
extern const juce::String u002B; // '+'
extern const juce::String u002C; // ','
extern const juce::String u002D; // '-'
extern const juce::String warning; // '.'
extern const juce::String u002F; // '/'
extern const juce::String u0030; // '0'
extern const juce::String u0031; // '1'
extern const juce::String u0032; // '2'
extern const juce::String u0033; // '3'
extern const juce::String u0034; // '4'
extern const juce::String u0035; // '5'
extern const juce::String undo; // '6'
extern const juce::String redo; // '7'
extern const juce::String u0038; // '8'
extern const juce::String reset; // '9'
extern const juce::String u003A; // ':'
extern const juce::String previous; // ';'
extern const juce::String next; // '<'
extern const juce::String fewer; // '='
extern const juce::String more; // '>'
extern const juce::String u003F; // '?'
extern const juce::String u0040; // '@'
extern const juce::String search; // 'A'
extern const juce::String u0042; // 'B'
extern const juce::String audio; // 'C'
extern const juce::String u0044; // 'D'
extern const juce::String u0045; // 'E'
extern const juce::String u0046; // 'F'
extern const juce::String info; // 'G'
extern const juce::String question; // 'H'
extern const juce::String u0049; // 'I'
extern const juce::String u004A; // 'J'
extern const juce::String power; // 'K'
extern const juce::String remove; // 'L'
extern const juce::String u004D; // 'M'
extern const juce::String u004E; // 'N'
extern const juce::String externalLink; // 'O'
extern const juce::String u0050; // 'P'
extern const juce::String cpu; // 'Q'
extern const juce::String stateA; // 'R'
extern const juce::String copyAToB; // 'S'
extern const juce::String stateB; // 'T'
extern const juce::String copyBToA; // 'U'
extern const juce::String u005A; // 'Z'
extern const juce::String u005D; // ']'
extern const juce::String u005E; // '^'
extern const juce::String u0060; // '`'
extern const juce::String u0061; // 'a'
extern const juce::String u0062; // 'b'
extern const juce::String compactView; // 'c'
extern const juce::String fullView; // 'd'
extern const juce::String scale; // 'e'
extern const juce::String oversampling; // 'f'
extern const juce::String dryWet; // 'i'
extern const juce::String u006A; // 'j'
extern const juce::String folder; // 'k'
extern const juce::String u006C; // 'l'
extern const juce::String u006D; // 'm'
extern const juce::String u006E; // 'n'
extern const juce::String u00A1; // U+00A1
extern const juce::String u00A2; // U+00A2
extern const juce::String u00A3; // U+00A3
extern const juce::String u00A4; // U+00A4
extern const juce::String u00A5; // U+00A5
extern const juce::String u00A6; // U+00A6
extern const juce::String u00A7; // U+00A7
extern const juce::String u00A8; // U+00A8
extern const juce::String u00A9; // U+00A9
extern const juce::String u00AA; // U+00AA
extern const juce::String u00AB; // U+00AB
extern const juce::String u00AC; // U+00AC

/** All 82 constants, in code order. */
const std::array<const juce::String*, 82>& all();
} // namespace cmn::glyph
