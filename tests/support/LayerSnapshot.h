#pragma once

#include "framework/meters/RenderManager.h"

#include <cstdlib>

/** What the editor shows, without OpenGL: the render manager's frame at `scale` with the
    component layer painted over it, as JUCE composites the two. Opaque renderers leave their
    area of the component layer clear, so their frame shows through. Two frames are rendered:
    the first initialises the renderers. */
inline juce::Image layerSnapshot (cmn::RenderManager& manager, juce::Component& target, float scale)
{
    const int w = juce::roundToInt ((float) target.getWidth() * scale), h = juce::roundToInt ((float) target.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int i = 0; i < 2; ++i)
    {
        manager.recordLayout();
        manager.renderFrame (image, scale);
    }
    juce::Image layer (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (layer);
        g.addTransform (juce::AffineTransform::scale (scale));
        target.paintEntireComponent (g, false);
    }
    juce::Graphics g (image);
    g.drawImageAt (layer, 0, 0);
    return image;
}

/** Writes `image` as `name` into $KG_SNAPSHOT_DIR when that is set. */
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    if (const auto* dir = std::getenv ("KG_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (dir).getChildFile (name);
        file.deleteFile();
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }
}
