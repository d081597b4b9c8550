#pragma once

#include "framework/resources/ResourceImage.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace cmn
{
/** A film strip bound to a control: the decoded image (shared per resource id), where the
    control sits in its panel as fractions of the panel's size, and where a frame's pixels land
    relative to the fitted frame. Message thread.
*/
class ControlImageStrip
{
public:
    /** A negative id, or one that does not decode, leaves the strip without an image. */
    ControlImageStrip (int resourceId, double relX, double relY, double relW, double relH,
                       int nominalX, int nominalY, int nominalW, int nominalH);
    virtual ~ControlImageStrip();

    /** The number of frames; 0 without an image or without a positive frame size. */
    int getNumFrames() const noexcept;

    /** Draws one frame fitted into `destination`; an index outside the frames draws nothing. */
    void drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> destination) const;

    /** The frame's rectangle inside the strip image (empty for an index outside the frames). */
    juce::Rectangle<int> getFrameArea (int frameIndex) const noexcept;

    bool hasImage() const noexcept { return image != nullptr; }
    const ResourceImage* getResourceImage() const noexcept { return image.get(); }
    juce::Rectangle<double> getRelativeBounds() const noexcept { return relative; }
    juce::Rectangle<int> getNominalFrame() const noexcept { return nominal; }

    /** The smallest integer rectangle holding the relative rectangle in a panel of that size,
        each edge saturated to the 32-bit range. */
    juce::Rectangle<int> getBoundsIn (int panelWidth, int panelHeight) const noexcept;
    static juce::Rectangle<int> boundsFor (juce::Rectangle<double> relative, int panelWidth, int panelHeight) noexcept;

private:
    std::unique_ptr<ResourceImage> image;
    juce::Rectangle<double> relative;
    juce::Rectangle<int> nominal;

    JUCE_DECLARE_NON_COPYABLE (ControlImageStrip)
};

} // namespace cmn
