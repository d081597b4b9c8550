/*
 * Loads embedded resources by id through the common table, which falls back to the product table,
 * and turns the bytes into images, UTF-8 strings, SVG drawables, recoloured icon buttons and
 * typefaces. The loaders all go through loadResource, so an unknown id ends each path in an empty
 * result rather than an error. The SVG and button helpers chain loadResource,
 * createDrawableFromSvgData and createSvgIconButton in that order.
 */
#include "framework/resources/BinResManager.h"

#include "framework/resources/ResourceImagePrefetch.h"
#include "plugin_base/io/BoundedXml.h"

namespace cmn
{
namespace
{
// Common-table id of the close cross that createCloseIconButton recolours.
constexpr int closeCrossResourceId = 64012;
} // namespace

bool loadResource (int resourceId, juce::MemoryBlock& block)
{
    const auto fullSize = getCommonResourceSize (resourceId);
    // A size below zero means no table lists the id, so the data pointer is never fetched.
    if (fullSize < 0)
        return false;
    return loadResourceEntry (getCommonResourceData (resourceId), getCommonResourceStoredSize (resourceId), fullSize,
                              block);
}

juce::Image loadResourceImage (int resourceId)
{
    if (resourceId < 0)
        return {};
    // A prefetched image found for this id and data pointer is returned as is, skipping both
    // inflation and decoding.
    if (const auto prefetched = ResourceImagePrefetch::find (resourceId, getCommonResourceData (resourceId)))
        return *prefetched;
    juce::MemoryBlock block;
    if (! loadResource (resourceId, block))
        return {};
    return ResourceImagePrefetch::decode (block.getData(), block.getSize());
}

juce::String loadResourceString (int resourceId)
{
    juce::MemoryBlock block;
    if (! loadResource (resourceId, block))
        return {};
    const auto* text = static_cast<const char*> (block.getData());
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, block.getSize()));
    // Text ends at the first zero byte or, without one, at the block's end: a 7-byte block
    // "ab\0cdef" gives the two-character string "ab".
    return juce::String::fromUTF8 (text, (int) (zero != nullptr ? (size_t) (zero - text) : block.getSize()));
}

std::unique_ptr<juce::Drawable> createDrawableFromSvgData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    // createStringFromData reads UTF-16 by its byte-order mark and skips a UTF-8 one.
    const auto text = juce::String::createStringFromData (data, (int) size);
    // Only what BoundedXml returns for the tag svg reaches createFromSVG; any other text gives
    // null.
    if (auto svg = kvb::BoundedXml::parseIfTagMatches (text, "svg"))
        return juce::Drawable::createFromSVG (*svg);
    return {};
}

std::unique_ptr<juce::Drawable> createDrawableFromResource (int resourceId)
{
    juce::MemoryBlock block;
    if (! loadResource (resourceId, block))
        return {};
    return createDrawableFromSvgData (block.getData(), block.getSize());
}

std::unique_ptr<juce::DrawableButton> createSvgIconButton (int resourceId, juce::Colour normal, juce::Colour over,
                                                          juce::Colour down, juce::Colour disabled,
                                                          juce::Colour normalOn)
{
    // The button is made before the icon is loaded so that a failed load still returns a button,
    // just one without images.
    auto button = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    auto icon = createDrawableFromResource (resourceId);
    if (icon == nullptr)
        return button;

    // The icons are drawn in opaque black, which each state replaces by its colour.
    const auto recoloured = [&icon] (juce::Colour colour)
    {
        // Each state recolours its own copy, which leaves the loaded icon black for the next
        // state.
        auto copy = icon->createCopy();
        copy->replaceColour (juce::Colours::black, colour);
        return copy;
    };
    const auto normalImage = recoloured (normal);
    const auto overImage = recoloured (over);
    const auto downImage = recoloured (down);
    const auto disabledImage = recoloured (disabled);
    const auto normalOnImage = recoloured (normalOn);
    // DrawableButton keeps its own copies of the images it is given, so these five are freed on
    // return.
    button->setImages (normalImage.get(), overImage.get(), downImage.get(), disabledImage.get(), normalOnImage.get());
    return button;
}

std::unique_ptr<juce::DrawableButton> createCloseIconButton (float opacity)
{
    auto button = createSvgIconButton (closeCrossResourceId, juce::Colour (0xff708499), juce::Colour (0xfffcfcfc),
                                       juce::Colour (0xff708499), juce::Colour (0x80708499),
                                       juce::Colour (0xff6ab2f2));
    button->setOpaque (false);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffff0000));
    // At 1 or above, the button keeps its default alpha.
    if (opacity < 1.0f)
        button->setAlpha (opacity);
    return button;
}

juce::Typeface::Ptr createTypefaceFromBlob (const void* data, int storedSize, int fullSize)
{
    if (data == nullptr || storedSize <= 0)
        return {};
    // Equal sizes mean the blob is the font file itself: stored 1200 and full 1200 go straight to
    // the system typeface, while stored 800 and full 1200 are inflated first.
    if (storedSize == fullSize)
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) storedSize);

    juce::MemoryBlock inflated;
    if (! loadResourceEntry (static_cast<const unsigned char*> (data), storedSize, fullSize, inflated))
        return {};
    return juce::Typeface::createSystemTypefaceFor (inflated.getData(), inflated.getSize());
}
} // namespace cmn
