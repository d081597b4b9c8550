#pragma once

#include "framework/resources/CommonResources.h"
#include "framework/resources/ProductResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** The embedded resources are reached through the free functions below; the class itself only
    gives them a home. */
class BinResManager
{
public:
    virtual ~BinResManager() = default;
};

/** loadProductResource on the common table (other ids through the product table). */
bool loadResource (int resourceId, juce::MemoryBlock& block);

/** The entry decoded by the first JUCE image format that knows it; null for a negative id or a
    failed load. */
juce::Image loadResourceImage (int resourceId);

/** The entry as UTF-8 text up to its first zero byte; empty when the load fails. */
juce::String loadResourceString (int resourceId);

/** The entry parsed as an SVG document (UTF-8, UTF-16 with a byte-order mark, or UTF-8 with
    one); null when it is not one. */
std::unique_ptr<juce::Drawable> createDrawableFromResource (int resourceId);

/** The same from bytes. */
std::unique_ptr<juce::Drawable> createDrawableFromSvgData (const void* data, size_t size);

/** An image-fitted button of an icon drawn in opaque black, recoloured for its normal, over,
    down, disabled and normal-on images. Without an SVG behind the id: a button without images. */
std::unique_ptr<juce::DrawableButton> createSvgIconButton (int resourceId, juce::Colour normal, juce::Colour over,
                                                          juce::Colour down, juce::Colour disabled,
                                                          juce::Colour normalOn);

/** The close cross (64012) in the framework's close-button colours; an opacity below 1 becomes
    the button's alpha. */
std::unique_ptr<juce::DrawableButton> createCloseIconButton (float opacity);

/** A typeface from an embedded font: the bytes themselves when the sizes are equal, else a zlib
    stream that must inflate to exactly fullSize. Null when it does not. */
juce::Typeface::Ptr createTypefaceFromBlob (const void* data, int storedSize, int fullSize);
} // namespace cmn
