/*
 * Checks cmn::Fonts, the registry of the embedded Inter cuts and the icon font, along with the
 * drawing helpers that choose a face by style number. A registry exists only while some shared_ptr
 * from getSharedInstance holds it. getCurrent returns that registry or null, and with none alive
 * the helpers draw in JUCE's default font. Several tests rely on this lifetime, dropping or
 * keeping holders on purpose. Most checks paint into small transparent images, then compare them
 * with samePixels or count inked pixels.
 */
#include <gtest/gtest.h>
#include "framework/resources/Fonts.h"
#include "framework/resources/IconGlyphs.h"
#include "plugin_base/ui/DrawableLookAndFeel.h"
#include "support/SamePixels.h"

#include <functional>
#include <vector>

namespace
{
// Paints on a cleared ARGB image of the given size. Two renders are only compared when they share
// a size.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}


// Counts every pixel with any alpha, so antialiased edges count as ink.
int inkedPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}
} // namespace

TEST (Fonts, SharedWhileHeldAndForgottenAfter)
{
    {
        const auto fonts = cmn::Fonts::getSharedInstance();
        EXPECT_EQ (cmn::Fonts::getSharedInstance(), fonts);
        EXPECT_EQ (cmn::Fonts::getCurrent(), fonts.get());
    }
    // Once the only holder goes out of scope the registry is gone, and getCurrent reports null
    // rather than a stale pointer.
    EXPECT_EQ (cmn::Fonts::getCurrent(), nullptr);

    // A new holder makes a new instance, which becomes the current one.
    const auto again = cmn::Fonts::getSharedInstance();
    EXPECT_EQ (cmn::Fonts::getCurrent(), again.get());
}

// Each editor session makes a new registry; the faces it hands out stay the ones parsed first,
// or JUCE's glyph cache misses on every glyph of each new editor and keeps the old faces alive.
TEST (Fonts, ANewRegistryHandsOutTheFacesParsedBefore)
{
    // Typeface::Ptr values compare the face objects, so equal vectors mean the same parsed faces,
    // not just equal names.
    const auto faces = [] (const cmn::Fonts& fonts)
    {
        return std::vector<juce::Typeface::Ptr> { fonts.getRegularFont().getTypefacePtr(), fonts.getIconFont().getTypefacePtr(),
                                                  fonts.getBoldFont().getTypefacePtr(), fonts.getSemiBoldFont().getTypefacePtr(),
                                                  fonts.getTabularFont().getTypefacePtr() };
    };
    const auto first = faces (*cmn::Fonts::getSharedInstance());
    // The temporary holder dies at the end of its statement, so the next call builds a second,
    // separate registry.
    ASSERT_EQ (cmn::Fonts::getCurrent(), nullptr);
    EXPECT_EQ (faces (*cmn::Fonts::getSharedInstance()), first);
}

TEST (Fonts, DrawingWithoutFontsUsesJuceDefaultFont)
{
    // reset() clears the temporary returned by this very call, dropping the registry it just made.
    cmn::Fonts::getSharedInstance().reset();
    ASSERT_EQ (cmn::Fonts::getCurrent(), nullptr);

    const auto styled = render (120, 30, [] (juce::Graphics& g)
    {
        cmn::drawTextSized (g, "Gain 12 dB", { 0, 0, 120, 30 }, juce::Colours::white, 16.0f,
                            juce::Justification::centredLeft);
    });
    const auto plain = render (120, 30, [] (juce::Graphics& g)
    {
        g.setFont (juce::Font().withHeight (16.0f));
        g.setColour (juce::Colours::white);
        g.drawText ("Gain 12 dB", juce::Rectangle<float> (0, 0, 120, 30), juce::Justification::centredLeft, true);
    });
    EXPECT_GT (inkedPixels (styled), 20);
    // With no registry, drawTextSized must draw pixel for pixel what JUCE's default font draws at
    // height 16.
    EXPECT_TRUE (samePixels (styled, plain));

    // An icon glyph without an icon font is its plain character.
    const auto glyph = render (32, 32, [] (juce::Graphics& g)
    {
        cmn::drawIconGlyph (g, cmn::glyph::search, { 0, 0, 32, 32 }, juce::Colours::white, 20);
    });
    const auto letter = render (32, 32, [] (juce::Graphics& g)
    {
        g.setFont (juce::Font().withHeight (20.0f));
        g.setColour (juce::Colours::white);
        g.drawText ("A", juce::Rectangle<float> (0, 0, 32, 32), juce::Justification::centred, false);
    });
    EXPECT_GT (inkedPixels (glyph), 10);
    // Without the icon font, the search glyph must draw exactly like the letter "A" in the default
    // font at 20, centred.
    EXPECT_TRUE (samePixels (glyph, letter));
}

TEST (Fonts, IconHeightFromTheBox)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    const auto draw = [] (int height)
    {
        return render (40, 40, [height] (juce::Graphics& g)
        {
            cmn::drawIconGlyph (g, cmn::glyph::undo, { 8, 8, 24, 24 }, juce::Colours::white, height);
        });
    };
    // A height of -1 is taken from the box: 24 / 1.2 = 20, so it matches an explicit 20 while 16
    // differs.
    EXPECT_TRUE (samePixels (draw (-1), draw (20)));
    EXPECT_FALSE (samePixels (draw (16), draw (20)));
}

TEST (Fonts, DrawingFunctionsLeaveTheirFontAndColourSet)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    const auto colour = juce::Colour (0xff20c040);
    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> draw;
        juce::Font font;
    };
    // Style numbers map 1 to bold, 2 to semibold and 3 to tabular; an unknown 7 leaves
    // juce::Font(). drawText15 with 99 still leaves the default face. The icon font is left at 20
    // for a 24 box via -1, and at 12 by the corner glyph.
    const Case cases[] = {
        { "setFontAndColour", [&] (juce::Graphics& g) { cmn::setFontAndColour (g, colour, 1, 11.0f); },
          fonts->getBoldFont().withHeight (11.0f) },
        { "drawTextStyled",
          [&] (juce::Graphics& g) { cmn::drawTextStyled (g, "x", { 0, 0, 50, 20 }, colour, 1, 0.8f, 12.5f, juce::Justification::left); },
          fonts->getDefaultFont().withHeight (12.5f) },
        { "drawText15", [&] (juce::Graphics& g) { cmn::drawText15 (g, "x", { 0, 0, 50, 20 }, colour, 99, juce::Justification::left); },
          fonts->getDefaultFont().withHeight (15.0f) },
        { "drawTextSized", [&] (juce::Graphics& g) { cmn::drawTextSized (g, "x", { 0, 0, 50, 20 }, colour, 9.0f, juce::Justification::left); },
          fonts->getDefaultFont().withHeight (9.0f) },
        { "drawText14", [&] (juce::Graphics& g) { cmn::drawText14 (g, "x", { 0, 0, 50, 20 }, colour, juce::Justification::left); },
          fonts->getDefaultFont().withHeight (14.0f) },
        { "drawTextInRect",
          [&] (juce::Graphics& g) { cmn::drawTextInRect (g, "x", 0, 0, 50, 20, colour, 2, 13, juce::Justification::left); },
          fonts->getSemiBoldFont().withHeight (13.0f) },
        { "drawTextInRectF",
          [&] (juce::Graphics& g) { cmn::drawTextInRectF (g, "x", 0, 0, 50, 20, colour, 3, 13.5f, juce::Justification::left); },
          fonts->getTabularFont().withHeight (13.5f) },
        { "drawTextInRect, unknown style",
          [&] (juce::Graphics& g) { cmn::drawTextInRect (g, "x", 0, 0, 50, 20, colour, 7, 10, juce::Justification::left); },
          juce::Font().withHeight (10.0f) },
        { "drawIconGlyph", [&] (juce::Graphics& g) { cmn::drawIconGlyph (g, cmn::glyph::cpu, { 0, 0, 24, 24 }, colour, -1); },
          fonts->getIconFont().withHeight (20.0f) },
        { "drawCornerGlyph", [&] (juce::Graphics& g) { cmn::drawCornerGlyph (g, colour); },
          fonts->getIconFont().withHeight (12.0f) },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        c.draw (g);
        // Whole fonts are compared, so face, height and style must all be what the helper left
        // set.
        EXPECT_EQ (g.getCurrentFont(), c.font) << c.what;
        // The fill uses whatever colour is still set. The opaque colour is written unblended, so
        // the pixel equals it only if the helper left that colour on the context.
        g.fillRect (55, 55, 5, 5);
        EXPECT_EQ (image.getPixelAt (57, 57), colour) << c.what;
    }
}

TEST (Fonts, StylesGiveTheEmbeddedFaces)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    struct Case { int style; const char* family; const char* face; };
    const Case cases[] = {
        { 0, "Inter", "Regular" },
        { 1, "Inter", "Bold" },
        { 2, "Inter SemiBold", nullptr },
        { 3, "Inter", "Tabular" },
    };
    for (const auto& c : cases)
    {
        const auto font = fonts->getFont (c.style);
        EXPECT_EQ (font.getTypefaceName(), c.family) << c.style;
        // For style 2 only the family is checked.
        if (c.face != nullptr)
            EXPECT_EQ (font.getTypefaceStyle(), c.face) << c.style;
    }
    // Style numbers outside the known range, on either side, give JUCE's default font rather than
    // an embedded face.
    EXPECT_EQ (fonts->getFont (7), juce::Font());
    EXPECT_EQ (fonts->getFont (-1), juce::Font());
    EXPECT_EQ (fonts->getIconFont().getTypefaceName(), "korvane_icon_font");
    EXPECT_EQ (fonts->getDefaultFont(), fonts->getRegularFont());

    const juce::Font faces[] = { fonts->getRegularFont(), fonts->getIconFont(), fonts->getBoldFont(),
                                 fonts->getSemiBoldFont(), fonts->getTabularFont() };
    for (size_t i = 0; i < std::size (faces); ++i)
        for (size_t j = i + 1; j < std::size (faces); ++j)
            EXPECT_NE (faces[i].withHeight (15.0f), faces[j].withHeight (15.0f)) << i << " " << j;

    // The bold flag alone selects the bold typeface; a plain font gets the regular one.
    EXPECT_EQ (fonts->getTypefaceForFont (juce::Font (15.0f, juce::Font::bold)), fonts->getBoldTypeface());
    EXPECT_EQ (fonts->getTypefaceForFont (juce::Font (15.0f)), fonts->getRegularTypeface());
}

TEST (Fonts, DefaultFaceCanBeReplaced)
{
    // Made directly rather than through getSharedInstance, so replacing its default cannot reach
    // other tests.
    cmn::Fonts fonts;
    const auto semiBold = fonts.getSemiBoldFont();
    // setDefaultTypeface returns the font now used as default, and style 0 follows it.
    EXPECT_EQ (fonts.setDefaultTypeface (semiBold), semiBold);
    EXPECT_EQ (fonts.getFont (0), semiBold);
    EXPECT_EQ (fonts.getRegularFont().getTypefaceName(), "Inter") << "the regular slot stays";
}

TEST (Fonts, EveryGlyphConstantDrawsAnIcon)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    // The count pins the constant list, so adding or removing a glyph constant means updating it
    // here.
    ASSERT_EQ (cmn::glyph::all().size(), 82u);
    for (const auto* glyph : cmn::glyph::all())
    {
        // Each constant is a single character, so it can also be drawn as one letter in the
        // default font.
        ASSERT_EQ (glyph->length(), 1);
        const auto icon = render (32, 32, [glyph] (juce::Graphics& g)
        {
            cmn::drawIconGlyph (g, *glyph, { 0, 0, 32, 32 }, juce::Colours::white, -1);
        });
        const auto letter = render (32, 32, [glyph] (juce::Graphics& g)
        {
            // 32 / 1.2 is the height the icon gets from a 32 box with -1. The two renders can then
            // differ only in face.
            g.setFont (juce::Font().withHeight (32.0f / 1.2f));
            g.setColour (juce::Colours::white);
            g.drawText (*glyph, juce::Rectangle<float> (0, 0, 32, 32), juce::Justification::centred, false);
        });
        EXPECT_GT (inkedPixels (icon), 8) << (int) (*glyph)[0];
        // Identical pixels would mean the icon font was not used for this glyph.
        EXPECT_FALSE (samePixels (icon, letter)) << "drawn in the icon font: " << (int) (*glyph)[0];
    }
}

// The base library's drawable look cannot include the registry; the registry hands it its faces
// when made, for fonts named by JUCE as for fonts named by the look's users.
TEST (Fonts, TheDrawableLookGetsTheEmbeddedFacesByName)
{
    auto shape = []
    {
        auto d = std::make_unique<juce::DrawableRectangle>();
        d->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
        return d;
    };
    kvb::DrawableLookAndFeel look (shape(), shape());

    // These pointers outlive the block and keep the faces alive after the registry goes. The last
    // comparison therefore cannot match a reused address.
    juce::Typeface::Ptr regular, bold;
    {
        const auto fonts = cmn::Fonts::getSharedInstance();
        regular = fonts->getRegularTypeface();
        bold = fonts->getBoldTypeface();
        ASSERT_TRUE (regular != nullptr && bold != nullptr);

        struct Case { juce::Font font; juce::Typeface* expected; };
        // Only the bold flag decides: any family, italic or underline still maps to the regular or
        // the bold embedded face.
        const Case cases[] = {
            { juce::Font ("Inter", 15.0f, juce::Font::plain), regular.get() },
            { juce::Font ("Inter", 15.0f, juce::Font::bold), bold.get() },
            { juce::Font ("DejaVu Sans", 12.0f, juce::Font::italic), regular.get() },
            { juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold | juce::Font::underlined), bold.get() },
            { juce::Font (14.0f), regular.get() },
        };
        for (const auto& c : cases)
            EXPECT_EQ (look.getTypefaceForFont (c.font).get(), c.expected) << c.font.toString();

        // The same through JUCE's own lookup, with the look as the default one: a bold font
        // made by name draws in the embedded bold face.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        // Clearing the typeface cache makes the next lookup go through the look. Clearing it again
        // after the default look is reset keeps later tests from getting the embedded face out of
        // the cache.
        juce::Typeface::clearTypefaceCache();
        EXPECT_EQ (juce::Font ("Inter", 15.0f, juce::Font::bold).getTypefacePtr().get(), bold.get());
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // With no registry alive JUCE chooses, and still gives a face.
    ASSERT_EQ (cmn::Fonts::getCurrent(), nullptr);
    const auto fallback = look.getTypefaceForFont (juce::Font ("Inter", 15.0f, juce::Font::bold));
    ASSERT_NE (fallback, nullptr);
    // With no registry, the look cannot return the embedded bold face, yet JUCE still supplies
    // one.
    EXPECT_NE (fallback.get(), bold.get());
}
