#pragma once

#include "framework/look/ShadowParameters.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace cmn
{
/** The rendered drop shadow of one path, with one or more layers.

    Blurring is costly, so a stack renders its layers again only when the path's shape, the
    drawing scale or a radius changes, and recomposites them only when a colour or an offset
    changes; otherwise drawing is one image blit. Shadows are rendered at the context's physical
    pixel scale. Message thread only.

    Most surfaces fill their shape with an opaque colour right after their shadow, which hides
    the shadow's whole interior. A caller that says so (`pathCoveredOpaquely`) gets only the band
    that can show blitted: the largest rectangle the path covers fully, less a pixel, is left out.
*/
class ShadowStack
{
public:
    struct Layer
    {
        ShadowParameters parameters;
        /** Single-channel blurred silhouette; invalid when the shadow bounds are empty. */
        juce::Image image;
        /** In physical pixels, relative to the path's origin. */
        juce::Rectangle<int> shadowBounds;
        juce::Rectangle<int> scaledPathBounds;
        int scaledRadius = 0;
        int scaledSpread = 0;
        juce::Point<int> scaledOffset;
    };

    /** One layer: opaque black, radius 0, no offset, no spread. */
    ShadowStack();
    explicit ShadowStack (const std::vector<ShadowParameters>& layerParameters);

    /** Draws the shadow of path at the path's own position in g's coordinates.
        pathCoveredOpaquely: the caller fills path, or a shape that holds it, with an opaque colour
        right after, so the shadow under it never shows and is not drawn. */
    void render (juce::Graphics& g, const juce::Path& path, bool pathCoveredOpaquely = false);

    /** The first layer's parameters: a change of colour or offset recomposites, a change of
        radius or spread renders again. */
    void setColour (juce::Colour colour);
    void setOffset (int x, int y);
    void setRadius (int radius);
    void setSpread (int spread);

    void updateScale (juce::Graphics& g);
    void setPath (const juce::Path& path);
    /** Renders and composites when needed, then draws; pathCoveredOpaquely as for render(). */
    void drawCached (juce::Graphics& g, bool pathCoveredOpaquely = false);

    const std::vector<Layer>& getLayers() const noexcept { return layers; }
    const juce::Image& getCompositedImage() const noexcept { return composited; }
    juce::Point<int> getCompositedOffset() const noexcept { return compositedOffset; }
    float getScale() const noexcept { return scale; }
    /** How many times the layers were rendered (blurred); for tests and diagnostics. */
    int getRenderCount() const noexcept { return renderCount; }

private:
    void renderLayers();
    void renderLayer (Layer& layer) const;
    void composite();
    juce::Rectangle<int> findCoveredInterior() const;
    juce::Rectangle<int> getCoveredArea();

    juce::Path path;
    juce::Path scaledPath;
    juce::Point<float> origin;
    juce::Image composited;
    juce::Point<int> compositedOffset;
    std::vector<Layer> layers;
    bool needsRecomposite = true;
    bool needsRedraw = true;
    float scale = 1.0f;
    int renderCount = 0;
    /** The largest rectangle of pixels that the scaled path covers fully, in physical pixels
        relative to the origin; found on the first covered draw after each rendering. */
    juce::Rectangle<int> coveredInterior;
    bool coveredInteriorKnown = false;

    JUCE_LEAK_DETECTOR (ShadowStack)
};

} // namespace cmn
