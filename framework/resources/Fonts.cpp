#include "framework/resources/Fonts.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/EmbeddedFonts.h"
#include "framework/resources/ProductResources.h"
#include "plugin_base/ui/DrawableLookAndFeel.h"

#include <atomic>

namespace cmn
{
namespace
{
// The drawing functions are free functions, so they find the fonts through this pointer. It
// names the newest instance and is cleared by that instance's destructor.
std::atomic<Fonts*> currentFonts { nullptr };

constexpr int iconFontResourceId = 34;

juce::Typeface::Ptr loadInterCut (InterCut cut)
{
    return createTypefaceFromBlob (getInterFontData (cut), getInterFontStoredSize (cut), getInterFontSize (cut));
}

/** The embedded typefaces, parsed once per process. The registry itself comes and goes with the
    editors; had each new one parsed its own faces, JUCE's glyph cache would miss on every glyph
    of every editor opened and keep the faces of the closed ones alive in its stale slots (3 MB
    after 200 editors on a loaded machine, growing with the editors opened). Released with
    JUCE's other singletons when the process or the plug-in shuts JUCE down. */
class LoadedTypefaces : private juce::DeletedAtShutdown
{
public:
    LoadedTypefaces()
    {
        regular = loadInterCut (InterCut::regular);
        // A failed inflation may leave part of the font in the block: use only a whole one.
        if (juce::MemoryBlock iconFont; loadProductResource (iconFontResourceId, iconFont) && iconFont.getSize() > 0)
            icon = juce::Typeface::createSystemTypefaceFor (iconFont.getData(), iconFont.getSize());
        bold = loadInterCut (InterCut::bold);
        semiBold = loadInterCut (InterCut::semiBold);
        tabular = loadInterCut (InterCut::tabular);
    }

    ~LoadedTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr regular, icon, bold, semiBold, tabular;

    JUCE_DECLARE_SINGLETON (LoadedTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (LoadedTypefaces)

juce::Font currentFont (int style)
{
    if (auto* fonts = Fonts::getCurrent())
        return fonts->getFont (style);
    return {};
}

// What the base library's drawable look asks for JUCE's own text: the live registry's face.
juce::Typeface::Ptr typefaceOfCurrentFonts (const juce::Font& font)
{
    if (auto* fonts = Fonts::getCurrent())
        return fonts->getTypefaceForFont (font);
    return nullptr;
}

juce::Font currentIconFont()
{
    if (auto* fonts = Fonts::getCurrent())
        return fonts->getIconFont();
    return {};
}
} // namespace

Fonts::Fonts()
{
    juce::Typeface::setTypefaceCacheSize (8);

    const auto& loaded = *LoadedTypefaces::getInstance();
    slots[slotRegular] = loaded.regular;
    slots[slotDefault] = slots[slotRegular];
    slots[slotIcon] = loaded.icon;
    slots[slotBold] = loaded.bold;
    slots[slotSemiBold] = loaded.semiBold;
    slots[slotTabular] = loaded.tabular;

    currentFonts = this;
    kvb::DrawableLookAndFeel::setTypefaceProvider (&typefaceOfCurrentFonts);
}

Fonts::~Fonts()
{
    auto* self = this;
    currentFonts.compare_exchange_strong (self, nullptr);
}

std::shared_ptr<Fonts> Fonts::getSharedInstance()
{
    static WeakSingletonHolder<Fonts> holder;
    return getSharedInstance (holder);
}

std::shared_ptr<Fonts> Fonts::getSharedInstance (WeakSingletonHolder<Fonts>& holder)
{
    return holder.getOrCreate();
}

Fonts* Fonts::getCurrent()
{
    return currentFonts.load();
}

juce::Font Fonts::fontOfSlot (int slot) const
{
    if (auto typeface = slots[(size_t) slot])
        return juce::Font (typeface);
    return {};
}

juce::Font Fonts::getFont (int style) const
{
    switch (style)
    {
        case styleDefault:   return fontOfSlot (slotDefault);
        case styleBold:      return fontOfSlot (slotBold);
        case styleSemiBold:  return fontOfSlot (slotSemiBold);
        case styleTabular:   return fontOfSlot (slotTabular);
        default:             return {};
    }
}

juce::Font Fonts::setDefaultTypeface (const juce::Font& font)
{
    slots[slotDefault] = font.getTypefacePtr();
    return fontOfSlot (slotDefault);
}

juce::Typeface::Ptr Fonts::getTypefaceForFont (const juce::Font& font) const
{
    return font.isBold() ? slots[slotBold] : slots[slotRegular];
}

void setFontAndColour (juce::Graphics& g, juce::Colour colour, int style, float height)
{
    g.setFont (currentFont (style).withHeight (height));
    g.setColour (colour);
}

void drawTextStyled (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                     int maximumLines, float minimumHorizontalScale, float height, juce::Justification justification)
{
    setFontAndColour (g, colour, Fonts::styleDefault, height);
    g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
}

void drawText15 (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                 int, juce::Justification justification)
{
    drawTextSized (g, text, area.toFloat(), colour, 15.0f, justification);
}

void drawTextSized (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                    float height, juce::Justification justification)
{
    setFontAndColour (g, colour, Fonts::styleDefault, height);
    g.drawText (text, area, justification, true);
}

void drawText14 (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                 juce::Justification justification)
{
    drawTextSized (g, text, area, colour, 14.0f, justification);
}

void drawTextInRect (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                     juce::Colour colour, int style, int fontHeight, juce::Justification justification)
{
    drawTextInRectF (g, text, x, y, width, height, colour, style, (float) fontHeight, justification);
}

void drawTextInRectF (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                      juce::Colour colour, int style, float fontHeight, juce::Justification justification)
{
    setFontAndColour (g, colour, style, fontHeight);
    g.drawText (text, juce::Rectangle<int> (x, y, width, height).toFloat(), justification, true);
}

void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> box, juce::Colour colour,
                    int height)
{
    const auto h = height < 0 ? (float) box.getHeight() / 1.2f : (float) height;
    g.setFont (currentIconFont().withHeight (h));
    g.setColour (colour);
    g.drawText (glyph, box.toFloat(), juce::Justification::centred, false);
}

void drawCornerGlyph (juce::Graphics& g, juce::Colour colour)
{
    drawIconGlyph (g, "A", { 2, 1, 32, 32 }, colour, 12);
}

juce::String expandHexCodes (const juce::String& text)
{
    // JUCE's tokenizer keeps the empty tokens between adjacent blanks; they are dropped so that
    // a run of blanks becomes one.
    auto tokens = juce::StringArray::fromTokens (text, " ", "");
    tokens.removeEmptyStrings (false);

    juce::String result;
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        bool expanded = false;
        if (token.startsWithChar ('#'))
        {
            const auto rest = token.substring (1);
            if (rest.containsOnly ("0123456789abcdefABCDEF"))
            {
                juce::uint64 code = 0;
                for (auto p = rest.getCharPointer(); ! p.isEmpty(); ++p)
                    code = (code << 4) | (juce::uint64) juce::CharacterFunctions::getHexDigitValue (*p);
                if (const auto c = (juce::juce_wchar) (code & 0xffff); c != 0)
                    result << juce::String::charToString (c);
                result << token.substring (3);
                expanded = true;
            }
        }
        if (! expanded)
            result << token;
        if (i < tokens.size() - 1)
            result << " ";
    }
    return result.trimEnd();
}
} // namespace cmn
