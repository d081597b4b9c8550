#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** One layer of a drop shadow, in logical pixels. */
struct ShadowParameters
{
    juce::Colour colour { juce::Colours::black };
    int radius = 0;
    juce::Point<int> offset;
    /** Growth of the silhouette; the shared shadow cache always uses 0. */
    int spread = 0;
    /** Inner-shadow flag; kept for the layer's interface, nothing draws inner shadows. */
    bool inner = false;
};

} // namespace cmn
