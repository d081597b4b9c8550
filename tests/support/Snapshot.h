#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** The component painted at a scale into a cleared ARGB image of its size times that scale. */
inline juce::Image paintAtScale (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

/** Writes the image as a PNG into $KG_SNAPSHOT_DIR when that is set, for a person to look at. */
inline void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    if (const auto* dir = std::getenv ("KG_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (dir).getChildFile (name + ".png");
        file.deleteFile();
        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }
}
