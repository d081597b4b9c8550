#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Blurs a single-channel image in place with a triangular kernel of weights 1, 2, ..., r + 1,
    ..., 2, 1 (the stack blur), first along x, then along y. Pixels beyond the edges repeat the
    edge; results are truncated. The radius is clamped to 1..254. Other image formats are left
    alone.
*/
void stackBlur (juce::Image& image, int radius);

} // namespace cmn
