#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the compact strip's controls sit, as proportions of the strip's size. The strip places
    its children by these, and the generator of its background image draws wells and tracks
    around the same rectangles, so both always agree. */
namespace cmn::CompactLayout
{
/** (x, y, width, height) as proportions of the strip's width and height. */
struct Relative
{
    double x, y, width, height;
};

/** The smallest integer rectangle containing the proportions scaled to a w x h strip. */
inline juce::Rectangle<int> boundsIn (const Relative& r, int w, int h)
{
    return juce::Rectangle<double> ((double) w * r.x, (double) h * r.y, (double) w * r.width, (double) h * r.height)
        .getSmallestIntegerContainer();
}

inline constexpr Relative inputSlider { 0.024812, 0.140496, 0.0214286, 0.755372 };
inline constexpr Relative inputMeter { 0.0536341, 0.213656, 0.0235589, 0.605727 };
inline constexpr Relative outputSlider { 0.954135, 0.140496, 0.0214286, 0.755372 };
inline constexpr Relative outputMeter { 0.922807, 0.213656, 0.0235589, 0.605727 };
inline constexpr Relative bypassButton { 0.0466165, 0.844371, 0.0398496, 0.0927152 };
/** The recess the embedded product panel sits in. */
inline constexpr Relative embeddedArea { 0.103008, 0.0662252, 0.790977, 0.827815 };

/** Height of the bottom row of status controls, at most. */
inline constexpr int bottomRowHeight = 30;
} // namespace cmn::CompactLayout
