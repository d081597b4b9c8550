#pragma once

#include "framework/meters/vg/Context.h"

namespace cmn::vg
{
/** A drawing kept as an image at the device pixels it is shown at, so that a frame whose data
    did not change costs one image copy instead of filling and stroking paths again. That copy
    is what makes a frame cheap where OpenGL is drawn in software: a path goes through the edge
    table rasteriser and one quad per span, an image is one textured quad.

    The owner decides when the content changed; the layer repaints itself when the area or the
    pixel scale it is drawn at changed. Used by one thread at a time (the render thread). */
class ImageLayer
{
public:
    /** True when nothing is kept for `area` (local units) at `physicalScale`. */
    bool needsRepaint (juce::Rectangle<int> area, float physicalScale) const noexcept;

    /** Clears the image (made anew only when its size changes) and has `paint (Context&)`
        draw into it in local units, at `physicalScale` device pixels per unit. */
    template <typename Painter>
    void repaint (juce::Rectangle<int> area, float physicalScale, Painter&& paint)
    {
        if (! prepare (area, physicalScale))
            return;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (physicalScale).translated ((float) -pixelArea.getX(),
                                                                                 (float) -pixelArea.getY()));
        context.beginFrame (g, physicalScale);
        paint (context);
        context.endFrame();
    }

    /** Draws the kept image where it was painted, one image pixel to a device pixel. */
    void draw (Context& vg) const;
    /** Frees the image. */
    void reset();

    const juce::Image& getImage() const noexcept { return image; }

private:
    bool prepare (juce::Rectangle<int> area, float physicalScale);

    juce::Image image;
    juce::Rectangle<int> keptArea, pixelArea;
    float keptScale = 0.0f;
    Context context;
};

} // namespace cmn::vg
