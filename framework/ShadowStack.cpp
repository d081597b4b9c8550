/*
 * Draws a path's drop shadow as a stack of layers. Each layer is a white silhouette rendered into
 * a single-channel mask at the display's physical pixel scale and blurred; the layers are then
 * tinted and merged into one cached ARGB image. render takes the current scale, then the path,
 * then draws. Two flags decide how much is rebuilt: needsRedraw (scale, shape, radius or spread
 * changed) re-renders the masks, and needsRecomposite (colour or offset changed) only re-tints
 * them. The setters change the first layer only.
 */
#include "framework/ShadowStack.h"

#include "framework/StackBlur.h"

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
bool nearlyEqual (float a, float b) noexcept
{
    // Tiny differences pass by the absolute floor; larger ones must be within one epsilon relative
    // to the larger magnitude.
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

bool isWholeNumber (float value) noexcept
{
    // For example 2.0 leaves a fraction of 0 and is whole; 1.5 leaves 0.5 and is not.
    return nearlyEqual (value - std::floor (value), 0.0f);
}

/** Blends colour, masked by the single-channel mask, onto dest with the mask's top left at
    position. JUCE's own route for this (filling through an image's alpha) builds an edge table
    of the whole mask, which costs more than the blur. */
void tintOnto (juce::Image& dest, const juce::Image& mask, juce::Colour colour, juce::Point<int> position)
{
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
            // The mask's byte scales the tint's alpha: a tint of alpha 128 under mask 255 stays
            // 128, and under mask 128 drops to about 64; zero bytes are skipped.
            const auto alpha = src[x * from.pixelStride];
            if (alpha == 0)
                continue;
            auto pixel = tint;
            pixel.multiplyAlpha (alpha);
            dst[x].blend (pixel);
        }
    }
}

juce::Point<int> scaledPoint (juce::Point<int> p, float scale) noexcept
{
    // Truncates toward zero: (3, -3) at scale 1.5 gives (4, -4).
    return { (int) ((float) p.x * scale), (int) ((float) p.y * scale) };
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

void ShadowStack::render (juce::Graphics& g, const juce::Path& newPath)
{
    updateScale (g);
    setPath (newPath);
    drawCached (g);
}

void ShadowStack::setColour (juce::Colour colour)
{
    if (layers.empty() || layers.front().parameters.colour == colour)
        return;
    layers.front().parameters.colour = colour;
    // Colour affects only tinting, so the masks are kept.
    needsRecomposite = true;
}

void ShadowStack::setOffset (int x, int y)
{
    if (layers.empty() || layers.front().parameters.offset == juce::Point<int> (x, y))
        return;
    auto& layer = layers.front();
    layer.parameters.offset = { x, y };
    // composite reads scaledOffset and an offset change triggers no re-render, so the offset is
    // rescaled here.
    layer.scaledOffset = scaledPoint (layer.parameters.offset, scale);
    needsRecomposite = true;
}

void ShadowStack::setRadius (int radius)
{
    if (layers.empty() || layers.front().parameters.radius == radius)
        return;
    layers.front().parameters.radius = radius;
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
    // Masks are in physical pixels, so any scale change forces a re-render.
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
    // Moving the path to the origin is what lets that comparison ignore position; origin keeps the
    // position for drawing.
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

void ShadowStack::drawCached (juce::Graphics& g)
{
    if (needsRedraw)
    {
        renderLayers();
        // Fresh masks always need a fresh composite.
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
    g.setOpacity (1.0f);
    // The composite is in physical pixels: 1 / scale maps it back to logical units, and the offset
    // is divided by scale too. At scale 2, an offset of (-20, -20) lands 10 logical pixels up and
    // left of origin.
    g.drawImageTransformed (composited,
                            juce::AffineTransform (1.0f / scale, 0.0f, origin.x + (float) compositedOffset.x / scale,
                                                   0.0f, 1.0f / scale, origin.y + (float) compositedOffset.y / scale));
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

    layer.scaledPathBounds = (path.getBounds() * s).getSmallestIntegerContainer();
    layer.scaledSpread = juce::roundToInt ((float) parameters.spread * s);
    layer.scaledRadius = juce::roundToInt ((float) parameters.radius * s);
    layer.scaledOffset = scaledPoint (parameters.offset, s);

    // For a 100 by 50 path at scale 2 with radius 8 and spread 2, scaledRadius 16 and scaledSpread
    // 4 grow the 200 by 100 bounds by 20 on each side, to 240 by 140 at (-20, -20).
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
    // Spread grows the silhouette in logical units by scaling it, with proportions kept, to fit
    // bounds expanded by spread on each side.
    if (parameters.spread != 0)
        silhouette.applyTransform (silhouette.getTransformToScaleToFit (
            silhouette.getBounds().expanded ((float) parameters.spread), true));

    juce::Image image (juce::Image::SingleChannel, shadowBounds.getWidth(), shadowBounds.getHeight(), true);
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (s));
        ig.setColour (juce::Colours::white);
        // The Graphics scale is s, so the translation is given in logical units to put
        // shadowBounds' corner at the image's origin.
        ig.fillPath (silhouette, juce::AffineTransform::translation ((float) -shadowBounds.getX() / s,
                                                                     (float) -shadowBounds.getY() / s));
    }
    // The blur takes the radius in physical pixels, matching the mask.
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
        // Each layer's own offset is included, so the union covers every shadow where it is
        // placed.
        area = area.isEmpty() ? placed : area.getUnion (placed);
    }

    compositedOffset = area.getPosition();
    // Nothing to show: the previous image stays, and the next draw tries again.
    if (area.isEmpty())
        return;

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    // Positions are made relative to the union's corner, which compositedOffset carries into the
    // draw transform.
    for (const auto& layer : layers)
        if (layer.image.isValid())
            tintOnto (image, layer.image, layer.parameters.colour,
                      layer.shadowBounds.getPosition() + layer.scaledOffset - area.getPosition());
    composited = std::move (image);
    needsRecomposite = false;
}

} // namespace cmn
