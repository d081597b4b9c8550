/*
 * A press from an allowed source records its point, arms the helper and starts the timer. Drags
 * record the farthest distance moved, and a release cancels. The timer callback cancels first,
 * which makes it fire once. It then runs the action only if the press was still armed and never
 * moved past maxMoveDistance. trigger arms in the same way without a mouse event.
 */
#include "plugin_base/ui/LongPressActionHelper.h"

namespace kvb
{
LongPressActionHelper::LongPressActionHelper (juce::Component* t, std::function<void (juce::Point<int>)> a, int delay,
                                              float maxMove, juce::Array<int> sources)
    : action (std::move (a)), target (t), maxMoveDistance (maxMove), delayMs (delay), sourceTypes (std::move (sources))
{
    jassert (action != nullptr);
    if (target != nullptr)
        target->addMouseListener (this, false);
}

LongPressActionHelper::~LongPressActionHelper()
{
    // Stopping the timer first means no callback can reach `action` while the listener is being
    // removed.
    stopTimer();
    detach();
}

void LongPressActionHelper::detach()
{
    if (target != nullptr)
        target->removeMouseListener (this);
    target = nullptr;
}

void LongPressActionHelper::mouseDown (const juce::MouseEvent& e)
{
    // The source type is compared as an int, as `sourceTypes` stores it.
    if (! sourceTypes.contains ((int) e.source.getType()))
        return;
    pressPosition = e.getPosition();
    armed = true;
    startTimer (delayMs);
}

void LongPressActionHelper::mouseDrag (const juce::MouseEvent& e)
{
    // The farthest the press went: coming back does not make it a still press again.
    movedDistance = juce::jmax (movedDistance, (float) juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)));
}

void LongPressActionHelper::mouseUp (const juce::MouseEvent&)
{
    cancel();
}

void LongPressActionHelper::timerCallback()
{
    const bool wasArmed = armed;
    // Distances are rounded: a drag of 8.4 px counts as 8, which is not past the default of 8, but
    // 9 is.
    const bool movedTooFar = movedDistance > maxMoveDistance;
    // cancel runs before the action, so the action may arm the helper again without that arming
    // being cleared afterwards.
    cancel();
    if (wasArmed && ! movedTooFar)
        action (pressPosition);
}

void LongPressActionHelper::trigger (juce::Point<int> point, int sourceType)
{
    if (! sourceTypes.contains (sourceType))
        return;
    armed = true;
    pressPosition = point;
    startTimer (delayMs);
}

void LongPressActionHelper::cancel()
{
    stopTimer();
    armed = false;
    movedDistance = 0.0f;
}

} // namespace kvb
