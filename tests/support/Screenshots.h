#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Screenshots for the documentation: written only when KG_SNAPSHOT_DIR names a folder, so
    that ordinary test runs leave no files behind. */
namespace screenshots
{
/** The component painted at the scale into a cleared image. */
inline juce::Image render (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

inline void write (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KG_SNAPSHOT_DIR", {});
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Writes the component at scales 1 and 2 as <name>_1x.png and <name>_2x.png. */
inline void writeScaled (juce::Component& c, const juce::String& name)
{
    write (render (c, 1.0f), name + "_1x");
    write (render (c, 2.0f), name + "_2x");
}
} // namespace screenshots
