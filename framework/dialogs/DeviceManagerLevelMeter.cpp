/*
 * Polls a device manager level on a timer, keeps it in level only when it has moved enough, and
 * draws it as a filled pill.
 */
#include "framework/dialogs/DeviceManagerLevelMeter.h"

#include "framework/resources/Themes.h"

#include <cmath>

namespace cmn
{
DeviceManagerLevelMeter::DeviceManagerLevelMeter (juce::AudioDeviceManager::LevelMeter::Ptr getter)
    : levelGetter (std::move (getter))
{
    startTimer (intervalMs);
}

DeviceManagerLevelMeter::~DeviceManagerLevelMeter()
{
    stopTimer();
}

void DeviceManagerLevelMeter::timerCallback()
{
    if (! isShowing())
    {
        // A hidden meter never repaints; resetting the level makes a shown meter restart from
        // empty.
        level = 0.0f;
        return;
    }
    // This JUCE keeps one level per direction: the largest over the channels.
    if (takeLevel (levelGetter != nullptr ? (float) levelGetter->getCurrentLevel() : 0.0f))
        repaint();
}

bool DeviceManagerLevelMeter::takeLevel (float newLevel)
{
    // A fall to exactly zero always repaints, even when it is below repaintThreshold, so the bar
    // empties.
    if (std::abs (newLevel - level) > repaintThreshold || (newLevel == 0.0f && level != 0.0f))
    {
        level = newLevel;
        return true;
    }
    return false;
}

void DeviceManagerLevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float corner = bounds.getHeight() * 0.5f;
    g.setColour (findColour (juce::TextButton::buttonColourId));
    g.fillRoundedRectangle (bounds, corner);

    // The width grows with the cube root of the level: 0.125 on a 200 pixel meter fills 100
    // pixels. A level of zero skips the logarithm.
    const float w = level > 0.0f ? bounds.getWidth() * std::exp (std::log (level) / 3.0f) : 0.0f;
    g.setColour (findColour (ColourKeys::levelMeterActive));
    g.fillRoundedRectangle (0.0f, 0.0f, juce::jmax (0.0f, w), bounds.getHeight(), corner);
}

} // namespace cmn
