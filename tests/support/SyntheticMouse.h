#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events made in code and delivered straight to a component's handlers, for tests that
    need no window. Positions are in the component's own coordinates. */
namespace synthetic_mouse
{
inline juce::MouseEvent event (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                               bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPosition, now, clicks, dragged);
}

/** A press at `from`, a drag to `to`, and a release there. */
inline void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (event (c, from, from));
    // A dragged component moves under the pointer: the drag position is given relative to the
    // component where it started, as the windowing system would report it after the move.
    c.mouseDrag (event (c, to, from, juce::ModifierKeys::leftButtonModifier, 1, true));
    c.mouseUp (event (c, to, from, {}, 1, true));
}
} // namespace synthetic_mouse
