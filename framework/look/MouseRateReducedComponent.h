#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** A one-shot timer with a ready flag, kept beside the editor's resize handles. */
class RateReducer : public juce::Timer
{
public:
    void timerCallback() override
    {
        ready = true;
        stopTimer();
    }

    int intervalMs = 90;
    bool ready = true;
};

/** A JUCE resize component (corner or border) carrying a RateReducer. Drags go straight to the
    base component, whose bounds change runs through the editor's constrainer. */
template <typename ResizeComponent, int IntervalMs>
class MouseRateReducedComponent : public ResizeComponent
{
public:
    using ResizeComponent::ResizeComponent;

    void mouseDrag (const juce::MouseEvent& e) override { ResizeComponent::mouseDrag (e); }

    RateReducer rateReducer;
};

using CornerResizer = MouseRateReducedComponent<juce::ResizableCornerComponent, 90>;
using BorderResizer = MouseRateReducedComponent<juce::ResizableBorderComponent, 90>;

} // namespace cmn
