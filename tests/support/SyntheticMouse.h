#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event on a component, for driving its handlers directly: the pointer at `position`,
    pressed at `downPosition`, with the given modifiers. */
inline juce::MouseEvent syntheticMouse (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                        juce::ModifierKeys mods = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, downPosition, now, 1, dragged);
}

/** A press, optional drag to `to`, and release, as the component's handlers see them. */
inline void clickOrDrag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    const bool drags = from != to;
    const auto buttonMods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (syntheticMouse (c, from, from, buttonMods));
    if (drags)
        c.mouseDrag (syntheticMouse (c, to, from, buttonMods, true));
    c.mouseUp (syntheticMouse (c, to, from, mods, drags));
}
