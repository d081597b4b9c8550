#include "framework/meters/vg/ImageLayer.h"

#include <cmath>

namespace cmn::vg
{
bool ImageLayer::needsRepaint (juce::Rectangle<int> area, float physicalScale) const noexcept
{
    return ! image.isValid() || area != keptArea || physicalScale != keptScale;
}

bool ImageLayer::prepare (juce::Rectangle<int> area, float physicalScale)
{
    keptArea = area;
    keptScale = physicalScale;
    // The device pixels the area covers, whole.
    const auto px = area.toFloat() * physicalScale;
    const juce::Rectangle<int> pixels { (int) std::floor (px.getX()), (int) std::floor (px.getY()),
                                        (int) std::ceil (px.getRight()) - (int) std::floor (px.getX()),
                                        (int) std::ceil (px.getBottom()) - (int) std::floor (px.getY()) };
    if (area.isEmpty() || physicalScale <= 0.0f || pixels.isEmpty())
    {
        image = {};
        return false;
    }
    pixelArea = pixels;
    if (image.isValid() && image.getWidth() == pixels.getWidth() && image.getHeight() == pixels.getHeight())
        image.clear (image.getBounds());
    else
        // A software image: it is painted by the CPU, and the OpenGL renderer uploads it as a
        // texture only when it changed.
        image = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
    return true;
}

void ImageLayer::draw (Context& vg) const
{
    if (! image.isValid() || keptScale <= 0.0f)
        return;
    vg.drawImage (image, juce::AffineTransform::translation ((float) pixelArea.getX(), (float) pixelArea.getY())
                             .scaled (1.0f / keptScale));
}

void ImageLayer::reset()
{
    image = {};
    keptScale = 0.0f;
}

} // namespace cmn::vg
