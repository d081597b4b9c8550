/*
 * Picks the strip frame to show, clamped to the strip's frames, or -1 when it has none.
 */
#include "framework/controls/ParamControlStatic.h"

namespace cmn
{
void ParamControlStatic::setFrameIndex (int index)
{
    const auto n = strip != nullptr ? strip->getNumFrames() : 0;
    frameIndex = n > 0 ? juce::jlimit (0, n - 1, index) : -1;
    repaint();
}

} // namespace cmn
