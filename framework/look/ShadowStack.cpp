/*
 * Renders drop shadows for a path by filling its silhouette into single-channel masks at the
 * physical pixel scale, blurring each layer's mask, then tinting and combining the layers into one
 * ARGB image drawn back at logical scale. render runs updateScale, setPath, then drawCached, since
 * the scaled path and the redraw decision depend on the scale. Masks are rebuilt only when scale,
 * shape, radius or spread change; colour and offset only recomposite, and a path that merely moved
 * reuses everything.
 */
#include "framework/look/ShadowStack.h"

#include "framework/look/StackBlur.h"

#include <cmath>
#include <limits>
#include <vector>

namespace cmn
{
namespace
{
// Relative float comparison, with the smallest normal float as an absolute floor so values near
// zero still compare equal.
bool nearlyEqual (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

bool isWholeNumber (float value) noexcept
{
    return nearlyEqual (value - std::floor (value), 0.0f);
}

/** Blends colour, masked by the single-channel mask, onto dest with the mask's top left at
    position. JUCE's own route for this (filling through an image's alpha) builds an edge table
    of the whole mask, which costs more than the blur. */
void tintOnto (juce::Image& dest, const juce::Image& mask, juce::Colour colour, juce::Point<int> position)
{
    // The mask is clipped to the destination, so a shadow partly outside the image is written only
    // where the two overlap.
    const auto area = mask.getBounds().translated (position.x, position.y).getIntersection (dest.getBounds());
    if (area.isEmpty())
        return;

    const juce::Image::BitmapData to (dest, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (mask, juce::Image::BitmapData::readOnly);
    const auto tint = colour.getPixelARGB();
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* dst = reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (area.getX(), y));
        const auto* src = from.getPixelPointer (area.getX() - position.x, y - position.y);
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto alpha = src[x * from.pixelStride];
            if (alpha == 0)
                continue;
            // The mask value scales the tint before blending, so mask 255 lays the full tint and
            // lower values a proportionally fainter one; zero pixels are skipped outright.
            auto pixel = tint;
            pixel.multiplyAlpha (alpha);
            dst[x].blend (pixel);
        }
    }
}

juce::Point<int> scaledPoint (juce::Point<int> p, float scale) noexcept
{
    return { (int) ((float) p.x * scale), (int) ((float) p.y * scale) };
}

/** The largest rectangle of fully set (255) pixels of a single-channel mask: for each row, the
    columns' runs of set pixels ending there form a histogram whose largest rectangle a stack of
    rising heights finds in one pass. */
juce::Rectangle<int> largestFullRectangle (const juce::Image& mask)
{
    const int width = mask.getWidth();
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    std::vector<int> heights ((size_t) width + 1, 0); // the last one stays 0 and empties the stack
    std::vector<int> rising;
    rising.reserve ((size_t) width + 1);
    juce::Rectangle<int> best;

    for (int y = 0; y < mask.getHeight(); ++y)
    {
        const auto* row = data.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            heights[(size_t) x] = row[x * data.pixelStride] == 255 ? heights[(size_t) x] + 1 : 0;

        rising.clear();
        for (int x = 0; x <= width; ++x)
        {
            // Example row heights 2, 3, 1 and the sentinel 0: at x 2 the 3 pops with width 1, area
            // 3, then the 2 pops with left 0, width 2, area 4; at the sentinel the 1 pops with
            // width 3, area 3, so the 2 by 2 rectangle wins.
            while (! rising.empty() && heights[(size_t) rising.back()] >= heights[(size_t) x])
            {
                const int h = heights[(size_t) rising.back()];
                rising.pop_back();
                const int left = rising.empty() ? 0 : rising.back() + 1;
                // Only a strictly larger area replaces the best, so among equal areas the first
                // found stays; the empty start means zero-height pops never win.
                if ((juce::int64) h * (x - left) > (juce::int64) best.getWidth() * best.getHeight())
                    best = { left, y - h + 1, x - left, h };
            }
            rising.push_back (x);
        }
    }
    return best;
}
} // namespace

ShadowStack::ShadowStack()
    : ShadowStack (std::vector<ShadowParameters> { ShadowParameters {} })
{
}

ShadowStack::ShadowStack (const std::vector<ShadowParameters>& layerParameters)
{
    layers.reserve (layerParameters.size());
    for (const auto& parameters : layerParameters)
        layers.push_back (Layer { parameters, {}, {}, {}, 0, 0, {} });
}

void ShadowStack::render (juce::Graphics& g, const juce::Path& newPath, bool pathCoveredOpaquely)
{
    updateScale (g);
    setPath (newPath);
    drawCached (g, pathCoveredOpaquely);
}

void ShadowStack::setColour (juce::Colour colour)
{
    // Colour and offset belong to the first layer only; they retint or move the blurred masks, so
    // only the composite is redone.
    if (layers.empty() || layers.front().parameters.colour == colour)
        return;
    layers.front().parameters.colour = colour;
    needsRecomposite = true;
}

void ShadowStack::setOffset (int x, int y)
{
    if (layers.empty() || layers.front().parameters.offset == juce::Point<int> (x, y))
        return;
    auto& layer = layers.front();
    layer.parameters.offset = { x, y };
    // Recomputed here because composite reads scaledOffset and no render need come before it.
    layer.scaledOffset = scaledPoint (layer.parameters.offset, scale);
    needsRecomposite = true;
}

void ShadowStack::setRadius (int radius)
{
    if (layers.empty() || layers.front().parameters.radius == radius)
        return;
    layers.front().parameters.radius = radius;
    // Radius and spread change the blurred mask itself, so the layers must be rendered again.
    needsRedraw = true;
}

void ShadowStack::setSpread (int spread)
{
    if (layers.empty() || layers.front().parameters.spread == spread)
        return;
    layers.front().parameters.spread = spread;
    needsRedraw = true;
}

void ShadowStack::updateScale (juce::Graphics& g)
{
    const float physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Masks are in physical pixels, so any change of scale re-renders them.
    if (! nearlyEqual (physicalScale, scale))
    {
        scale = physicalScale;
        needsRedraw = true;
    }
}

void ShadowStack::setPath (const juce::Path& newPath)
{
    const auto bounds = newPath.getBounds();
    juce::Path translated (newPath);
    // Moved to its bounds' top left, so the same shape at another position compares equal; origin
    // keeps the position.
    translated.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()));

    // A shadow that only moved keeps its rendering.
    if (! needsRedraw && translated == path)
    {
        origin = bounds.getPosition();
        return;
    }

    path = std::move (translated);
    scaledPath = path;
    scaledPath.applyTransform (juce::AffineTransform::scale (scale));
    needsRedraw = true;
    origin = bounds.getPosition();
}

void ShadowStack::drawCached (juce::Graphics& g, bool pathCoveredOpaquely)
{
    if (needsRedraw)
    {
        renderLayers();
        // New masks invalidate the cached covered interior and always need a new composite.
        coveredInteriorKnown = false;
        needsRecomposite = true;
        needsRedraw = false;
        composite();
    }
    else if (needsRecomposite)
    {
        composite();
    }

    if (! composited.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // The composited image already carries the shadow colour's alpha, so it is drawn at full
    // opacity.
    g.setOpacity (1.0f);
    // Blending is most of a cached draw; under an opaque fill only the band around it can show.
    if (pathCoveredOpaquely)
        if (const auto covered = getCoveredArea(); ! covered.isEmpty())
            g.excludeClipRegion (covered);
    // Maps image pixels back to logical space: at scale 2, origin (100, 50) and compositedOffset
    // (-10, -6), the image's top left lands at (95, 47) and each pixel covers half a logical unit.
    g.drawImageTransformed (composited,
                            juce::AffineTransform (1.0f / scale, 0.0f, origin.x + (float) compositedOffset.x / scale,
                                                   0.0f, 1.0f / scale, origin.y + (float) compositedOffset.y / scale));
}

juce::Rectangle<int> ShadowStack::getCoveredArea()
{
    if (! coveredInteriorKnown)
    {
        coveredInterior = findCoveredInterior();
        coveredInteriorKnown = true;
    }

    // One pixel in on every side: the caller's fill may land off this mask's pixel grid, and
    // the rasteriser leaves some edge pixels a step short of full. The logical rectangle is
    // then rounded inwards, so the pixels it excludes stay inside.
    const auto inner = coveredInterior.reduced (1);
    if (inner.isEmpty())
        return {};
    // Example: scale 2, origin (100, 50), inner x from 3 to 41 gives left ceil(101.5) = 102 and
    // right floor(120.5) = 120.
    const int left = (int) std::ceil (origin.x + (float) inner.getX() / scale);
    const int top = (int) std::ceil (origin.y + (float) inner.getY() / scale);
    const int right = (int) std::floor (origin.x + (float) inner.getRight() / scale);
    const int bottom = (int) std::floor (origin.y + (float) inner.getBottom() / scale);
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

juce::Rectangle<int> ShadowStack::findCoveredInterior() const
{
    // The path starts at 0, 0 after setPath, so a mask sized to the area's right and bottom holds
    // the whole scaled silhouette, in physical pixels relative to the path's top left.
    const auto area = (path.getBounds() * scale).getSmallestIntegerContainer();
    if (area.isEmpty())
        return {};

    juce::Image mask (juce::Image::SingleChannel, area.getRight(), area.getBottom(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (path, juce::AffineTransform::scale (scale));
    }
    return largestFullRectangle (mask);
}

void ShadowStack::renderLayers()
{
    for (auto& layer : layers)
        renderLayer (layer);
    ++renderCount;
}

void ShadowStack::renderLayer (Layer& layer) const
{
    const float s = scale;
    const auto& parameters = layer.parameters;

    // All layer geometry is in physical pixels relative to the path's top left, which origin then
    // places on screen.
    layer.scaledPathBounds = (path.getBounds() * s).getSmallestIntegerContainer();
    layer.scaledSpread = juce::roundToInt ((float) parameters.spread * s);
    layer.scaledRadius = juce::roundToInt ((float) parameters.radius * s);
    layer.scaledOffset = scaledPoint (parameters.offset, s);

    // The mask must hold the blur's reach: a 40 by 20 path at scale 1.5 is 60 by 30, radius 8
    // becomes 12, giving (-12, -12, 84, 54), and the fractional scale widens it to (-13, -13, 86,
    // 56).
    auto shadowBounds = layer.scaledPathBounds.expanded (layer.scaledRadius + layer.scaledSpread);
    shadowBounds.setSize (std::max (0, shadowBounds.getWidth()), std::max (0, shadowBounds.getHeight()));
    // At fractional scales the silhouette's antialiased edge may straddle one more pixel.
    if (! isWholeNumber (s))
        shadowBounds = shadowBounds.expanded (1);
    layer.shadowBounds = shadowBounds;

    if (shadowBounds.isEmpty())
    {
        layer.image = {};
        return;
    }

    juce::Path silhouette (path);
    if (parameters.spread != 0)
        silhouette.applyTransform (silhouette.getTransformToScaleToFit (
            silhouette.getBounds().expanded ((float) parameters.spread), true));

    juce::Image image (juce::Image::SingleChannel, shadowBounds.getWidth(), shadowBounds.getHeight(), true);
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (s));
        ig.setColour (juce::Colours::white);
        // The translation is in logical units because the context already scales by s, so
        // shadowBounds' top left becomes the mask's pixel 0, 0.
        ig.fillPath (silhouette, juce::AffineTransform::translation ((float) -shadowBounds.getX() / s,
                                                                     (float) -shadowBounds.getY() / s));
    }
    stackBlur (image, layer.scaledRadius);
    layer.image = std::move (image);
}

void ShadowStack::composite()
{
    juce::Rectangle<int> area;
    for (const auto& layer : layers)
    {
        if (layer.shadowBounds.isEmpty())
            continue;
        const auto placed = layer.shadowBounds + layer.scaledOffset;
        area = area.isEmpty() ? placed : area.getUnion (placed);
    }

    compositedOffset = area.getPosition();
    // Nothing to show: the previous image stays, and the next draw tries again.
    if (area.isEmpty())
        return;

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    for (const auto& layer : layers)
        if (layer.image.isValid())
            tintOnto (image, layer.image, layer.parameters.colour,
                      layer.shadowBounds.getPosition() + layer.scaledOffset - area.getPosition());
    composited = std::move (image);
    needsRecomposite = false;
}

} // namespace cmn
