#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The level meters' embedded images, decoded once and shared through juce::ImageCache. */
struct MeterImages
{
    /** 540 x 14 RGB: green on the left to amber on the right, lighter towards the top. */
    static juce::Image horizontalBarGradient();
    /** 14 x 540 RGB: the same strip standing up, green at the bottom. */
    static juce::Image verticalBarGradient();
    /** 68 x 371 ARGB, drawn over the compact meter; clear where the bars show. */
    static juce::Image compactMeterOverlay();
    /** 63 x 74 ARGB: the volume sliders' thumb. */
    static juce::Image sliderThumb();

    static constexpr int thumbWidth = 63, thumbHeight = 74;
};

} // namespace cmn
