#pragma once

#include "framework/core/WeakSingletonHolder.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace cmn
{
/** The embedded typefaces: the four Inter cuts and the icon font, loaded once per process and
    handed out as fonts by style. The shared look holds one instance; the drawing functions
    below use the one alive (JUCE's default font when there is none). Making one also hands
    the base library's drawable look its typefaces (Bold for bold fonts, else Regular).

    Construct on the message thread.
*/
class Fonts
{
public:
    /** Style indices of the drawing functions; any other value means JUCE's default font. */
    enum Style
    {
        styleDefault = 0,
        styleBold = 1,
        styleSemiBold = 2,
        styleTabular = 3
    };

    /** Typeface slots. The default slot starts as a copy of the regular one. */
    enum Slot
    {
        slotDefault = 0,
        slotRegular = 1,
        slotIcon = 2,
        slotBold = 3,
        slotSemiBold = 4,
        slotTabular = 5,
        numSlots = 6
    };

    Fonts();
    ~Fonts();

    Fonts (const Fonts&) = delete;
    Fonts& operator= (const Fonts&) = delete;

    /** The process-wide instance, made on first use and kept while a holder lives. */
    static std::shared_ptr<Fonts> getSharedInstance();
    static std::shared_ptr<Fonts> getSharedInstance (WeakSingletonHolder<Fonts>& holder);

    /** The live instance the drawing functions use, or null when none exists. */
    static Fonts* getCurrent();

    /** The font of a style index at JUCE's default height: 0 default face, 1 Bold,
        2 SemiBold, 3 Tabular; anything else gives juce::Font(). */
    juce::Font getFont (int style) const;

    juce::Font getDefaultFont() const { return fontOfSlot (slotDefault); }
    juce::Font getRegularFont() const { return fontOfSlot (slotRegular); }
    juce::Font getIconFont() const { return fontOfSlot (slotIcon); }
    juce::Font getBoldFont() const { return fontOfSlot (slotBold); }
    juce::Font getSemiBoldFont() const { return fontOfSlot (slotSemiBold); }
    juce::Font getTabularFont() const { return fontOfSlot (slotTabular); }

    /** The default slot takes the font's typeface; returns a font of the new default face. */
    juce::Font setDefaultTypeface (const juce::Font& font);

    /** Bold for a bold font, else Regular: what the look hands JUCE for its own text. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) const;

    /** The shared text typefaces (may be null when an embedded cut failed to load). */
    juce::Typeface::Ptr getRegularTypeface() const { return slots[slotRegular]; }
    juce::Typeface::Ptr getBoldTypeface() const { return slots[slotBold]; }
    juce::Typeface::Ptr getTypeface (Slot slot) const { return slots[(size_t) slot]; }

private:
    juce::Font fontOfSlot (int slot) const;

    std::array<juce::Typeface::Ptr, numSlots> slots;
};

/** Sets the style's font at the height and the colour: both stay set on the context. */
void setFontAndColour (juce::Graphics& g, juce::Colour colour, int style, float height);

/** Default face at the height; drawFittedText with the line count and minimum scale. */
void drawTextStyled (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                     int maximumLines, float minimumHorizontalScale, float height, juce::Justification justification);

/** Default face at height 15, with ellipsis. The int is unused and kept for callers' sake. */
void drawText15 (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                 int unused, juce::Justification justification);

/** Default face at the height, with ellipsis. */
void drawTextSized (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                    float height, juce::Justification justification);

/** drawTextSized at height 14. */
void drawText14 (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                 juce::Justification justification);

/** The style's font at the height, with ellipsis. */
void drawTextInRect (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                     juce::Colour colour, int style, int fontHeight, juce::Justification justification);
void drawTextInRectF (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                      juce::Colour colour, int style, float fontHeight, juce::Justification justification);

/** An icon-font glyph centred in the box; a negative height means the box height / 1.2. */
void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> box, juce::Colour colour,
                    int height);

/** The search glyph at height 12 in the box (2, 1, 32, 32). */
void drawCornerGlyph (juce::Graphics& g, juce::Colour colour);

/** Replaces blank-separated tokens "#hex" by the character of that code (low 16 bits), keeping
    what follows the first three characters ("#41" -> "A", "#4142" -> U+4142 + "42"). Tokens
    whose rest is not all hex stay as they are; runs of blanks become one. */
juce::String expandHexCodes (const juce::String& text);
} // namespace cmn
