/*
 * Tests the embedded resource loaders: SVG decoding from text in several encodings, typefaces from
 * zlib-packed font data, the id tables behind loadResource and its string, image and drawable
 * variants, SVG icon buttons and their state colours, the close button, and image frame sizes.
 * ResourceImage is checked as a shared, counted decode: holders of one id share pixels, and the
 * image is decoded again once every holder has gone. Helpers build byte blocks for the encoding
 * cases and list the ids treated as SVG icons.
 */
#include <gtest/gtest.h>
#include "framework/resources/BinResManager.h"
#include "framework/resources/EmbeddedFonts.h"
#include "framework/resources/ResourceImage.h"

#include <functional>

namespace
{
const char* const svgText = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="2" y="2" width="6" height="6" fill="#000000"/></svg>)";

// Writes a byte-order mark, FE FF for big-endian or FF FE for little-endian, then each character
// as one 16-bit unit in that byte order. This is enough for the ASCII test text.
juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) (bigEndian ? 0xfe : 0xff));
    out.writeByte ((char) (bigEndian ? 0xff : 0xfe));
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint16) *p;
        bigEndian ? out.writeShortBigEndian ((short) c) : out.writeShort ((short) c);
    }
    return out.getMemoryBlock();
}

// Covers ids 64008 to 64042 except 64013, 64033 and 64034 to 64038, which leaves 28 ids. 64013 and
// 64033 are loaded as images elsewhere in this file.
std::vector<int> commonSvgIds()
{
    std::vector<int> ids;
    for (int id = 64008; id <= 64042; ++id)
        if (id != 64013 && id != 64033 && (id < 64034 || id > 64038))
            ids.push_back (id);
    return ids;
}

// Joins the UTF-8 bytes of the prefix and the text with no terminator, so the size is exactly
// their byte count.
juce::MemoryBlock bytesOf (const juce::String& prefix, const juce::String& text)
{
    juce::MemoryBlock block;
    block.append (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8());
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}
} // namespace

TEST (BinResManager, SvgTextInEveryEncoding)
{
    struct Case { const char* what; juce::MemoryBlock bytes; bool drawable; };
    const Case cases[] = {
        { "UTF-8", bytesOf ({}, svgText), true },
        { "UTF-8 with byte-order mark", bytesOf (juce::String::fromUTF8 ("\xef\xbb\xbf"), svgText), true },
        { "UTF-16 little-endian", utf16 (svgText, false), true },
        { "UTF-16 big-endian", utf16 (svgText, true), true },
        { "XML that is not SVG", bytesOf ({}, "<html><body/></html>"), false },
        { "not XML", bytesOf ({}, "frame_w=132"), false },
        { "nothing", {}, false },
    };
    for (const auto& c : cases)
    {
        // Every decodable case must yield the rect of svgText, whose bounds are 2, 2, 6 by 6,
        // whatever the encoding.
        const auto drawable = cmn::createDrawableFromSvgData (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (drawable != nullptr, c.drawable) << c.what;
        if (drawable != nullptr)
            EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (2, 2, 6, 6)) << c.what;
    }
}

TEST (BinResManager, TypefaceOnlyFromAWholeStream)
{
    const auto* zipped = cmn::getInterFontData (cmn::InterCut::regular);
    const int stored = cmn::getInterFontStoredSize (cmn::InterCut::regular);
    const int full = cmn::getInterFontSize (cmn::InterCut::regular);
    // The stored and full sizes differ only for a compressed entry, and the cases below rely on
    // that.
    ASSERT_NE (stored, full) << "the cut is stored as a zlib stream";

    const auto inflated = cmn::createTypefaceFromBlob (zipped, stored, full);
    ASSERT_NE (inflated, nullptr);
    EXPECT_EQ (inflated->getName(), "Inter");

    juce::MemoryBlock raw;
    ASSERT_TRUE (cmn::loadResourceEntry (zipped, stored, full, raw));
    // The inflated bytes also load when given equal stored and full sizes, as an entry stored
    // plain.
    EXPECT_NE (cmn::createTypefaceFromBlob (raw.getData(), full, full), nullptr) << "stored plain";

    // Half a stream, a full size one byte too large, or no data at all each give no typeface
    // rather than a partial one.
    EXPECT_EQ (cmn::createTypefaceFromBlob (zipped, stored / 2, full), nullptr);
    EXPECT_EQ (cmn::createTypefaceFromBlob (zipped, stored, full + 1), nullptr);
    EXPECT_EQ (cmn::createTypefaceFromBlob (nullptr, 0, 0), nullptr);
}

TEST (BinResManager, LoadersOverTheTables)
{
    std::vector<int> ids;
    for (int id = 1; id <= 21; ++id)
        ids.push_back (id);
    for (int id : { 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 35, 36, 64013, 64033 })
        ids.push_back (id);
    for (int id : commonSvgIds())
        ids.push_back (id);

    // Every listed id loads with exactly its table size, and ids below 64000 must also load byte
    // for byte the same through loadProductResource.
    for (int id : ids)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::loadResource (id, block)) << id;
        EXPECT_EQ ((int) block.getSize(), cmn::getCommonResourceSize (id)) << id;
        if (id < 64000)
        {
            juce::MemoryBlock product;
            ASSERT_TRUE (cmn::loadProductResource (id, product)) << id;
            EXPECT_EQ (block, product) << id;
        }
    }

    juce::MemoryBlock font;
    ASSERT_TRUE (cmn::loadResource (34, font));
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (font.getData()), 0x00010000u);

    // Ids 37 and 0 have no entry. The block prefilled with four bytes must be left as it was, and
    // the string, image and drawable loaders must give empty, invalid and null.
    for (int id : { 37, 0 })
    {
        juce::MemoryBlock block ("keep", 4);
        EXPECT_FALSE (cmn::loadResource (id, block)) << id;
        EXPECT_EQ (block.getSize(), 4u) << id;
        EXPECT_TRUE (cmn::loadResourceString (id).isEmpty()) << id;
        EXPECT_FALSE (cmn::loadResourceImage (id).isValid()) << id;
        EXPECT_EQ (cmn::createDrawableFromResource (id), nullptr) << id;
    }
    EXPECT_FALSE (cmn::loadResourceImage (-1).isValid());

    juce::MemoryBlock strip;
    ASSERT_TRUE (cmn::loadResource (22, strip));
    EXPECT_EQ ((int) strip.getSize(), cmn::productResourceSize (22));
    // The loaded bytes for id 22 match the product table's data directly, byte for byte.
    EXPECT_EQ (std::memcmp (strip.getData(), cmn::productResourceData (22), strip.getSize()), 0);

    const auto cross = cmn::loadResourceString (64012);
    EXPECT_TRUE (cross.trimStart().startsWith ("<svg")) << cross;
    // Id 64012 comes back as SVG text whose UTF-8 length equals the entry's full size.
    EXPECT_EQ (cross.getNumBytesAsUTF8(), (size_t) cmn::getCommonResourceSize (64012));

    // A stream cut short does not load.
    juce::MemoryBlock cut;
    // Ten bytes short of the stored size, the stream cannot inflate to the full size, so loading
    // fails.
    EXPECT_FALSE (cmn::loadResourceEntry (cmn::getCommonResourceData (64012), cmn::getCommonResourceStoredSize (64012) - 10,
                                          cmn::getCommonResourceSize (64012), cut));
}

TEST (BinResManager, SvgIconsAndIconButtons)
{
    for (int id : commonSvgIds())
        EXPECT_NE (cmn::createDrawableFromResource (id), nullptr) << id;

    // Not SVG: a preset blob and the icon font.
    for (int id : { 1, 34 })
    {
        EXPECT_EQ (cmn::createDrawableFromResource (id), nullptr) << id;
        // A button is still made for ids that are not SVG, just with no normal, over or down
        // image.
        const auto button = cmn::createSvgIconButton (id, juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                                      juce::Colours::grey, juce::Colours::yellow);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getNormalImage(), nullptr) << id;
        EXPECT_EQ (button->getOverImage(), nullptr) << id;
        EXPECT_EQ (button->getDownImage(), nullptr) << id;
    }
}

TEST (BinResManager, IconButtonImagesShowTheirColours)
{
    const juce::Colour normal (0xffe02020), over (0xff20c040), down (0xff2040e0), disabled (0x80708499), on (0xffe0c020);
    const auto button = cmn::createSvgIconButton (64012, normal, over, down, disabled, on);
    // Transparent backgrounds leave only the icon's own colour at the sampled pixels.
    button->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button->setBounds (0, 0, 48, 48);

    struct Case { const char* state; std::function<void (juce::DrawableButton&)> set; juce::Colour colour; };
    const Case cases[] = {
        { "normal", [] (juce::DrawableButton&) {}, normal },
        { "over", [] (juce::DrawableButton& b) { b.setState (juce::Button::buttonOver); }, over },
        { "down", [] (juce::DrawableButton& b) { b.setState (juce::Button::buttonDown); }, down },
        { "disabled", [] (juce::DrawableButton& b) { b.setEnabled (false); }, disabled },
        { "normal-on", [] (juce::DrawableButton& b) { b.setToggleState (true, juce::dontSendNotification); }, on },
    };
    for (const auto& c : cases)
    {
        // Each case starts from enabled, off and normal, so no case's state carries over into the
        // next.
        button->setEnabled (true);
        button->setToggleState (false, juce::dontSendNotification);
        button->setState (juce::Button::buttonNormal);
        c.set (*button);
        const auto image = button->createComponentSnapshot (button->getLocalBounds());

        // The cross runs through the centre; the corners stay empty.
        const auto centre = image.getPixelAt (24, 24);
        // Alpha must match exactly, while the colour channels allow 2 for rounding.
        EXPECT_EQ (centre.getAlpha(), c.colour.getAlpha()) << c.state;
        EXPECT_NEAR (centre.getRed(), c.colour.getRed(), 2) << c.state;
        EXPECT_NEAR (centre.getGreen(), c.colour.getGreen(), 2) << c.state;
        EXPECT_NEAR (centre.getBlue(), c.colour.getBlue(), 2) << c.state;
        // Pixel 24, 4, near the top edge, must stay fully transparent.
        EXPECT_EQ (image.getPixelAt (24, 4).getAlpha(), 0) << c.state;
    }
}

TEST (BinResManager, CloseButton)
{
    const auto opaque = cmn::createCloseIconButton (1.0f);
    EXPECT_NE (opaque->getNormalImage(), nullptr);
    EXPECT_FALSE (opaque->isOpaque());
    EXPECT_EQ (opaque->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (opaque->getAlpha(), 1.0f);
    // Component alpha is kept in 8 bits, so 0.5 comes back within one step of 1/255.
    EXPECT_NEAR (cmn::createCloseIconButton (0.5f)->getAlpha(), 0.5f, 1.0f / 255.0f);
}

TEST (BinResManager, EveryImageWithItsPixelAndFrameSize)
{
    struct Case { int id; int w, h, frameW, frameH; };
    const Case cases[] = {
        { 22, 132, 16896, 132, 132 }, { 23, 132, 16896, 132, 132 }, { 24, 100, 12800, 100, 100 },
        { 25, 140, 17780, 140, 140 }, { 26, 178, 142, 178, 71 },     { 27, 161, 142, 161, 71 },
        { 28, 54, 108, 54, 54 },      { 29, 492, 216, 492, 54 },     { 30, 171, 516, 171, 258 },
        { 31, 2048, 512, 2048, 512 }, { 35, 64, 8128, 64, 64 },      { 36, 512, 512, 512, 512 },
        { 64013, 134, 128, 134, 128 }, { 64033, 134, 128, 134, 128 },
    };
    // Frame counts follow from the sizes: for id 22, 16896 divided by 132 gives 128 frames of 132
    // by 132, and for id 26, 142 divided by 71 gives 2 frames.
    for (const auto& c : cases)
    {
        const auto loaded = cmn::loadResourceImage (c.id);
        EXPECT_EQ (loaded.getBounds(), juce::Rectangle<int> (c.w, c.h)) << c.id;

        const cmn::ResourceImage shared (c.id);
        EXPECT_EQ (shared.getImage().getBounds(), juce::Rectangle<int> (c.w, c.h)) << c.id;
        EXPECT_EQ (shared.frameWidth, c.frameW) << c.id;
        EXPECT_EQ (shared.frameHeight, c.frameH) << c.id;
    }
}

TEST (BinResManager, FilmStripDecodedOnceWhileUsed)
{
    juce::Image firstPixels;
    {
        // Two holders of one id share pixel data and count as two users.
        const cmn::ResourceImage a (22), b (22);
        ASSERT_TRUE (a.getImage().isValid());
        EXPECT_EQ (a.getImage().getPixelData(), b.getImage().getPixelData());
        EXPECT_EQ (b.frameWidth, 132);
        EXPECT_EQ (cmn::ResourceImage::getUserCount (22), 2);
        // The copy keeps the old pixels alive, so a new decode cannot reuse their address, and the
        // pointer comparison below really shows a fresh decode.
        firstPixels = a.getImage();
    }
    EXPECT_EQ (cmn::ResourceImage::getUserCount (22), 0);
    const cmn::ResourceImage c (22);
    EXPECT_NE (c.getImage().getPixelData(), firstPixels.getPixelData()) << "decoded again";

    // An id with no image: nothing decoded, no frame size, still one user.
    const cmn::ResourceImage none (1);
    EXPECT_FALSE (none.getImage().isValid());
    EXPECT_EQ (none.frameWidth, -1);
    EXPECT_EQ (none.frameHeight, -1);
    EXPECT_EQ (cmn::ResourceImage::getUserCount (1), 1);
}
