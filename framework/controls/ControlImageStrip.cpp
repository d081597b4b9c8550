#include "framework/controls/ControlImageStrip.h"

#include <cmath>
#include <limits>

namespace cmn
{
ControlImageStrip::ControlImageStrip (int resourceId, double relX, double relY, double relW, double relH,
                                      int nominalX, int nominalY, int nominalW, int nominalH)
    : relative (relX, relY, relW, relH), nominal (nominalX, nominalY, nominalW, nominalH)
{
    if (resourceId < 0)
        return;

    image = std::make_unique<ResourceImage> (resourceId);
    if (image->getImage().isNull())
        image.reset();
}

ControlImageStrip::~ControlImageStrip() = default;

int ControlImageStrip::getNumFrames() const noexcept
{
    if (image == nullptr)
        return 0;

    // The frame size comes from the image's own text chunks; a missing or zero size means the
    // strip cannot be cut, so it has no frames rather than a division by zero.
    const auto fw = image->frameWidth, fh = image->frameHeight;
    if (fw <= 0 || fh <= 0)
        return 0;

    const auto& img = image->getImage();
    return img.getWidth() == fw ? img.getHeight() / fh : img.getWidth() / fw;
}

juce::Rectangle<int> ControlImageStrip::getFrameArea (int frameIndex) const noexcept
{
    if ((unsigned) frameIndex >= (unsigned) getNumFrames())
        return {};

    const auto fw = image->frameWidth, fh = image->frameHeight;
    const bool vertical = image->getImage().getWidth() == fw;
    return vertical ? juce::Rectangle<int> (0, frameIndex * fh, fw, fh)
                    : juce::Rectangle<int> (frameIndex * fw, 0, fw, fh);
}

void ControlImageStrip::drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> destination) const
{
    const auto area = getFrameArea (frameIndex);
    if (area.isEmpty() || g.isClipEmpty())
        return;

    const auto fw = (float) area.getWidth(), fh = (float) area.getHeight();
    const juce::Rectangle<float> frame (0.0f, 0.0f, fw, fh);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (frame, destination);
    const auto placed = frame.transformedBy (fit);

    // The nominal rectangle scales and shifts the fitted frame in frame pixels, so a frame
    // can overflow its control by a margin (the LEDs' glow).
    const auto transform = fit.followedBy (juce::AffineTransform::scale ((float) nominal.getWidth() / fw,
                                                                         (float) nominal.getHeight() / fh))
                               .translated ((float) nominal.getX() * placed.getWidth() / fw,
                                            (float) nominal.getY() * placed.getHeight() / fh);

    // A sub-image shares the strip's pixels: nothing is copied or resampled in advance.
    g.drawImageTransformed (image->getImage().getClippedImage (area), transform, false);
}

juce::Rectangle<int> ControlImageStrip::getBoundsIn (int panelWidth, int panelHeight) const noexcept
{
    return boundsFor (relative, panelWidth, panelHeight);
}

juce::Rectangle<int> ControlImageStrip::boundsFor (juce::Rectangle<double> relative, int panelWidth, int panelHeight) noexcept
{
    const auto saturate = [] (double v)
    {
        constexpr auto lo = (double) std::numeric_limits<int>::min();
        constexpr auto hi = (double) std::numeric_limits<int>::max();
        return std::isnan (v) ? 0 : (int) juce::jlimit (lo, hi, v);
    };

    const auto x = relative.getX() * panelWidth, y = relative.getY() * panelHeight;
    const auto w = relative.getWidth() * panelWidth, h = relative.getHeight() * panelHeight;
    const auto left = saturate (std::floor (x)), top = saturate (std::floor (y));
    const auto right = saturate (std::ceil (x + w)), bottom = saturate (std::ceil (y + h));
    // Widths are computed in 64 bits so that saturated edges do not overflow.
    const auto width = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64) right - left);
    const auto height = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64) bottom - top);
    return { left, top, width, height };
}

} // namespace cmn
