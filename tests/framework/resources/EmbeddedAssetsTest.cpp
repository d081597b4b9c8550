// The embedded assets themselves: every font, icon and image that resources/ packs, checked
// through JUCE the way the editor will load them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/resources/CommonResources.h"
#include "framework/resources/EmbeddedFonts.h"
#include "framework/resources/ProductResources.h"
#include "support/SamePixels.h"

namespace
{
// Turns one table entry, given its stored and full sizes, into its full bytes through
// cmn::loadResourceEntry. A false result records a test failure without aborting, so later checks
// still run on whatever block is left.
juce::MemoryBlock inflate (const unsigned char* data, int storedSize, int fullSize)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (cmn::loadResourceEntry (data, storedSize, fullSize, block));
    return block;
}

// Looks an id up in the common table. Ids the common table lacks reach the product table, as the
// first test checks, so this serves both kinds of id.
juce::MemoryBlock commonResource (int id)
{
    return inflate (cmn::getCommonResourceData (id), cmn::getCommonResourceStoredSize (id), cmn::getCommonResourceSize (id));
}

// Builds a JUCE typeface straight from the inflated bytes of one Inter cut, the same way the
// editor registers an embedded font.
juce::Typeface::Ptr interTypeface (cmn::InterCut cut)
{
    const auto block = inflate (cmn::getInterFontData (cut), cmn::getInterFontStoredSize (cut), cmn::getInterFontSize (cut));
    return juce::Typeface::createSystemTypefaceFor (block.getData(), block.getSize());
}

// Product resource 34 is the face the later tests check as the icon font. It is read whole with
// loadProductResource, not through the sized common lookup.
juce::Typeface::Ptr iconTypeface()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (cmn::loadProductResource (34, block));
    return juce::Typeface::createSystemTypefaceFor (block.getData(), block.getSize());
}

// Lays out the single character at the origin and flattens it to one path. Outlines can then be
// compared as strings and measured in units scaled by the font's height.
juce::Path glyphPath (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// The icon font's code points.
std::vector<juce::juce_wchar> iconCodePoints()
{
    std::vector<juce::juce_wchar> codes;
    // The ranges are inclusive: 53 + 1 + 2 + 7 + 6 + 12 = 81 code points, the count checked below.
    const std::pair<int, int> ranges[] = { { 0x21, 0x55 }, { 0x5A, 0x5A }, { 0x5D, 0x5E }, { 0x60, 0x66 }, { 0x69, 0x6E }, { 0xA1, 0xAC } };
    for (auto [first, last] : ranges)
        for (int c = first; c <= last; ++c)
            codes.push_back ((juce::juce_wchar) c);
    return codes;
}
} // namespace

TEST (EmbeddedAssets, CommonTableFallsBackToProductTable)
{
    // For each id the common lookup must hand back the very same data pointer and the same sizes
    // as the product table. The list includes 64034, which both tables report as absent (-1), so
    // misses must match too.
    for (int id : { 1, 22, 34, 36, 37, 0, 64034, 64043 })
    {
        EXPECT_EQ (cmn::getCommonResourceData (id), cmn::productResourceData (id)) << id;
        EXPECT_EQ (cmn::getCommonResourceStoredSize (id), cmn::productResourceStoredSize (id)) << id;
        EXPECT_EQ (cmn::getCommonResourceSize (id), cmn::productResourceSize (id)) << id;
    }
    EXPECT_EQ (cmn::getCommonResourceSize (64034), -1);
    EXPECT_EQ (cmn::productResourceSize (64012), -1);
    // 64012 is the opposite case: it is missing from the product table yet present in the common
    // one. The common table is therefore read first and falls back only on a miss.
    EXPECT_GT (cmn::getCommonResourceSize (64012), 0);
}

TEST (EmbeddedAssets, InterCutsCarryTheirNames)
{
    // Family and style are what the parsed typeface reports. The SemiBold cut names itself as its
    // own family with a Regular style, so it is matched that way.
    struct Case { cmn::InterCut cut; const char* family; const char* style; };
    const Case cases[] = {
        { cmn::InterCut::regular, "Inter", "Regular" },
        { cmn::InterCut::bold, "Inter", "Bold" },
        { cmn::InterCut::semiBold, "Inter SemiBold", "Regular" },
        { cmn::InterCut::tabular, "Inter", "Tabular" },
    };
    for (const auto& c : cases)
    {
        // Stored compressed: the fonts are the biggest part of the module.
        EXPECT_LT (cmn::getInterFontStoredSize (c.cut), cmn::getInterFontSize (c.cut)) << c.family << ' ' << c.style;
        auto face = interTypeface (c.cut);
        // ASSERT ends this test on a null face, since the name checks below would dereference it.
        ASSERT_NE (face, nullptr) << c.style;
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
    }

    auto icons = iconTypeface();
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons->getName(), "korvane_icon_font");
}

TEST (EmbeddedAssets, TabularDigitsShareOneAdvance)
{
    const juce::Font tabular (interTypeface (cmn::InterCut::tabular));
    const juce::Font regular (interTypeface (cmn::InterCut::regular));
    // Measures at height 100, so the 1e-3 tolerance is tiny against digit widths and the 10-unit
    // spread below is meaningful.
    const auto width = [] (const juce::Font& f, char c) { return f.withHeight (100.0f).getStringWidthFloat (juce::String::charToString (c)); };

    float regularMin = 1e9f, regularMax = 0.0f;
    for (char c = '0'; c <= '9'; ++c)
    {
        // Every digit of the tabular cut must advance exactly as far as '0' does.
        EXPECT_NEAR (width (tabular, c), width (tabular, '0'), 1e-3f) << c;
        regularMin = std::min (regularMin, width (regular, c));
        regularMax = std::max (regularMax, width (regular, c));
    }
    // The stock figures are proportional, so the tabular cut really differs.
    EXPECT_GT (regularMax - regularMin, 10.0f);
    // Letters are untouched by the tabular cut: its 'A' advances exactly as the regular 'A' does.
    EXPECT_NEAR (width (tabular, 'A'), width (regular, 'A'), 1e-3f);
}

TEST (EmbeddedAssets, IconFontInksEveryCodePointOneEmWide)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (cmn::loadProductResource (34, block));
    // bigEndianInt reads four bytes, so the size is checked before the header is read.
    ASSERT_GE (block.getSize(), 4u);
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (block.getData()), 0x00010000u); // TrueType outlines

    const juce::Font font = juce::Font (iconTypeface()).withHeight (100.0f);
    // 'z' lies outside every listed range, so its outline is the font's fallback drawing. Any code
    // point whose path equals it is missing from the font.
    const auto notdef = glyphPath (font, 'z');
    const auto codes = iconCodePoints();
    EXPECT_EQ (codes.size(), 81u);

    for (auto code : codes)
    {
        const auto c = (int) code;
        const auto path = glyphPath (font, code);
        const auto bounds = path.getBounds();
        EXPECT_FALSE (path.isEmpty()) << c;
        EXPECT_NE (path.toString(), notdef.toString()) << c;
        // At height 100 one em is 100 units, so every icon must advance exactly one em.
        EXPECT_NEAR (font.getStringWidthFloat (juce::String::charToString (code)), 100.0f, 0.01f) << c;
        // Inside the em: between 0 and the advance across, between ascent and descent up and down.
        EXPECT_GE (bounds.getX(), 0.0f) << c;
        EXPECT_LE (bounds.getRight(), 100.0f) << c;
        // Glyph y runs downward from the baseline, so the top may reach -ascent and the bottom
        // +descent. The 0.01 allows for rounding.
        EXPECT_GE (bounds.getY(), -font.getAscent() - 0.01f) << c;
        EXPECT_LE (bounds.getBottom(), font.getDescent() + 0.01f) << c;
    }
}

TEST (EmbeddedAssets, SvgIconsParseWithTheirViewBoxes)
{
    // Each case covers consecutive ids sharing one viewBox of w by h units. recoloured marks the
    // icons whose black is replaced before painting.
    struct Case { int first, last; float w, h; bool recoloured; };
    const Case cases[] = {
        { 64008, 64008, 512, 512, false },
        { 64009, 64010, 10240, 10240, true },
        { 64011, 64011, 5800, 5800, false },
        { 64012, 64012, 512, 512, true },
        { 64014, 64018, 10240, 10240, true },
        { 64019, 64019, 100, 100, true },
        { 64020, 64020, 512, 512, true },
        { 64021, 64030, 10240, 10240, true },
        { 64031, 64031, 204.22f, 205.01f, false },
        { 64032, 64032, 512, 512, false },
        { 64039, 64042, 10240, 10240, true },
    };
    for (const auto& c : cases)
        for (int id = c.first; id <= c.last; ++id)
        {
            // Every SVG is stored compressed, so its stored size must be below its text size.
            EXPECT_LT (cmn::getCommonResourceStoredSize (id), cmn::getCommonResourceSize (id)) << id; // zlib
            const auto text = commonResource (id).toString();
            auto xml = juce::parseXML (text);
            ASSERT_NE (xml, nullptr) << id;
            auto drawable = juce::Drawable::createFromSVG (*xml);
            ASSERT_NE (drawable, nullptr) << id;
            // The viewBox size is read from the composite's content area. A drawable of any other
            // type fails the cast and stops this id.
            auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
            ASSERT_NE (composite, nullptr) << id;
            const auto box = composite->getContentArea();
            EXPECT_NEAR (box.getWidth(), c.w, 1e-3f) << id;
            EXPECT_NEAR (box.getHeight(), c.h, 1e-3f) << id;

            // Painted into an image, something shows; a recoloured icon shows no black after
            // its black is replaced.
            if (c.recoloured)
                drawable->replaceColour (juce::Colours::black, juce::Colours::red);
            // The canvas is cleared and transparent. Centred placement scales any viewBox to fit,
            // e.g. 10240 units down to 64 pixels.
            juce::Image image (juce::Image::ARGB, 64, 64, true);
            {
                // The Graphics lives in its own scope, so drawing has finished before the pixels
                // are read.
                juce::Graphics g (image);
                drawable->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
            }
            int inked = 0, black = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    inked += p.getAlpha() > 0;
                    // "Black" means inked with every channel under 16, which also catches dark
                    // antialiased edges.
                    black += p.getAlpha() > 0 && p.getRed() < 16 && p.getGreen() < 16 && p.getBlue() < 16;
                }
            // More than 20 of the 4096 pixels must be inked, so a blank or near-invisible icon
            // fails.
            EXPECT_GT (inked, 20) << id;
            if (c.recoloured)
            {
                EXPECT_EQ (black, 0) << id;
            }
        }
}

namespace
{
// Kind picks the check each strip gets in StripFramesShowTheirStates; plain images have no frames
// to check.
enum class Kind { knob, switchStrip, led, plain };

struct ImageCase
{
    int id;
    int width, height;
    int frameW, frameH; // 0: no frame chunks
    Kind kind;
};

// Frame count is height over frame height. For example, 16896 / 132 = 128 knob frames and 8128 /
// 64 = 127. Likewise 142 / 71 = 2 switch states and 108 / 54 = 2 LED states.
const ImageCase imageCases[] = {
    { 22, 132, 16896, 132, 132, Kind::knob },   { 23, 132, 16896, 132, 132, Kind::knob },
    { 24, 100, 12800, 100, 100, Kind::knob },   { 25, 140, 17780, 140, 140, Kind::knob },
    { 35, 64, 8128, 64, 64, Kind::knob },       { 26, 178, 142, 178, 71, Kind::switchStrip },
    { 27, 161, 142, 161, 71, Kind::switchStrip }, { 28, 54, 108, 54, 54, Kind::led },
    { 29, 492, 216, 492, 54, Kind::switchStrip }, { 30, 171, 516, 171, 258, Kind::switchStrip },
    { 31, 2048, 512, 0, 0, Kind::plain },       { 36, 512, 512, 0, 0, Kind::plain },
    { 64013, 134, 128, 0, 0, Kind::plain },     { 64033, 134, 128, 0, 0, Kind::plain },
};

// The tEXt keywords before the first IDAT of a PNG (each up to its zero byte).
juce::StringArray textKeywordsBeforeImageData (const juce::MemoryBlock& png)
{
    juce::StringArray keywords;
    const auto* b = static_cast<const uint8_t*> (png.getData());
    // Starts at 8 to skip the PNG signature. Each chunk is 4 length bytes, 4 type bytes, its data
    // and a 4-byte CRC, hence the step of 12 + length.
    size_t pos = 8;
    while (pos + 12 <= png.getSize())
    {
        const size_t length = juce::ByteOrder::bigEndianInt (b + pos);
        const juce::String type (reinterpret_cast<const char*> (b + pos + 4), 4);
        // Stops at the first IDAT. It also stops at a chunk whose declared length runs past the
        // buffer, so no read goes beyond the block.
        if (type == "IDAT" || pos + 12 + length > png.getSize())
            break;
        if (type == "tEXt")
        {
            const auto* text = reinterpret_cast<const char*> (b + pos + 8);
            // strnlen stops at the keyword's zero byte but never past the chunk's data. A keyword
            // without a terminator therefore takes the whole chunk.
            keywords.add (juce::String (juce::CharPointer_UTF8 (text), strnlen (text, length)));
        }
        pos += 12 + length;
    }
    return keywords;
}

juce::Image frameOf (const juce::Image& strip, const ImageCase& c, int index)
{
    // Frames are stacked vertically, so frame i starts at row i * frameH.
    return strip.getClippedImage ({ 0, index * c.frameH, c.frameW, c.frameH });
}

// The pointer's angle in a knob frame, clockwise from straight up in degrees: the centroid of
// its orange pixels around the frame's centre.
float pointerAngle (const juce::Image& frame)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto p = frame.getPixelAt (x, y);
            // Orange here means nearly opaque, strong red, mid green and little blue.
            if (p.getAlpha() > 200 && p.getRed() > 200 && p.getGreen() > 100 && p.getGreen() < 175 && p.getBlue() < 80)
            {
                // Offsets are taken from pixel centres (+0.5) to the frame centre, so a pointer
                // symmetric about an axis sums to zero on it.
                sx += x + 0.5 - frame.getWidth() / 2.0;
                sy += y + 0.5 - frame.getHeight() / 2.0;
                ++n;
            }
        }
    // Eleven or more orange pixels are needed; fewer means no pointer was found and the angle
    // would be noise.
    EXPECT_GT (n, 10);
    // Image y grows downward, so -sy points up. atan2(sx, -sy) is 0 straight up and 90 for a
    // pointer straight right, growing clockwise.
    return (float) juce::radiansToDegrees (std::atan2 (sx, -sy));
}

double brightness (const juce::Image& frame)
{
    double sum = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto p = frame.getPixelAt (x, y);
            // Alpha weights the channel sum, so transparent pixels add nothing however coloured
            // they are.
            sum += p.getFloatAlpha() * (p.getRed() + p.getGreen() + p.getBlue());
        }
    return sum;
}

} // namespace

TEST (EmbeddedAssets, ImagesDecodeToTheirSizesAndFrames)
{
    for (const auto& c : imageCases)
    {
        SCOPED_TRACE (c.id);
        // Images are stored as they are: their formats compress already.
        ASSERT_EQ (cmn::getCommonResourceStoredSize (c.id), cmn::getCommonResourceSize (c.id));
        const auto bytes = commonResource (c.id);
        const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        // Id 31 is the single JPEG. A JPEG starts with 0xFF and a PNG signature with 0x89. The
        // chunk checks below apply only to PNGs, so the JPEG leaves here.
        const bool jpeg = c.id == 31;
        EXPECT_EQ (static_cast<const uint8_t*> (bytes.getData())[0], jpeg ? 0xff : 0x89);
        if (jpeg)
            continue;

        juce::StringArray expected;
        if (c.frameW > 0)
            expected = { "frame_w=" + juce::String (c.frameW), "frame_h=" + juce::String (c.frameH) };
        // Strips must carry exactly frame_w then frame_h, in that order, before the image data.
        // Plain PNGs must carry no tEXt keyword there.
        EXPECT_EQ (textKeywordsBeforeImageData (bytes), expected);

        // Transparent around the control (and around the logo).
        if (c.kind != Kind::plain || c.id == 36)
        {
            EXPECT_TRUE (image.hasAlphaChannel());
            // Only the top-left corner pixel is checked for transparency. Of the plain images,
            // only 36 is held to it.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        }
    }
}

TEST (EmbeddedAssets, StripFramesShowTheirStates)
{
    for (const auto& c : imageCases)
    {
        if (c.kind == Kind::plain)
            continue;
        SCOPED_TRACE (c.id);
        const auto bytes = commonResource (c.id);
        const auto strip = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        // n is the frame count, e.g. 17780 / 140 = 127 frames, whose middle index is 63.
        const int n = c.height / c.frameH;

        switch (c.kind)
        {
            case Kind::knob:
            {
                // Frame 0 is the minimum, the last frame the maximum, the middle straight up.
                const float first = pointerAngle (frameOf (strip, c, 0));
                // For 128 frames n / 2 = 64, one past the true middle. The 8-degree tolerance
                // absorbs that step.
                const float middle = pointerAngle (frameOf (strip, c, n / 2));
                const float last = pointerAngle (frameOf (strip, c, n - 1));
                EXPECT_LT (first, middle);
                EXPECT_LT (middle, last);
                // The pointer must sweep from -135 through 0 to 135 degrees, a 270-degree travel,
                // and rise monotonically across the three samples.
                EXPECT_NEAR (first, -135.0f, 8.0f);
                EXPECT_NEAR (middle, 0.0f, 8.0f);
                EXPECT_NEAR (last, 135.0f, 8.0f);
                break;
            }
            case Kind::led:
                // Frame 1 must be over half again as bright as frame 0.
                EXPECT_GT (brightness (frameOf (strip, c, 1)), 1.5 * brightness (frameOf (strip, c, 0)));
                break;
            case Kind::switchStrip:
                for (int i = 1; i < n; ++i)
                    EXPECT_FALSE (samePixels (frameOf (strip, c, i - 1), frameOf (strip, c, i))) << i;
                break;
            case Kind::plain:
                break;
        }
    }
}
