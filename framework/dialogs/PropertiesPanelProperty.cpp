/*
 * Gives settings rows their shared behaviour: each row remembers where it sits in its section and
 * repaints when that changes, splits itself into a label half and a value half (or one full-width
 * value area), and draws its label. makeRowShape builds a rounded-rectangle path whose corners are
 * rounded one by one.
 */
#include "framework/dialogs/PropertiesPanelProperty.h"

namespace cmn
{
PropertiesPanelProperty::PropertiesPanelProperty (const juce::String& name, int preferredHeight)
    : juce::PropertyComponent (name, preferredHeight)
{
}

void PropertiesPanelProperty::setGroupPosition (bool isFirst, bool isLast)
{
    isFirstInGroup = isFirst;
    isLastInGroup = isLast;
    // The row's look depends on its place in the group, so it is drawn again at once.
    repaint();
}

juce::Rectangle<int> PropertiesPanelProperty::getValueArea() const
{
    const int w = getWidth();
    // The divisor is 1 when fullWidth, which gives the whole width; otherwise it is 2, which gives
    // the right half. For w = 301 this makes c = 150, and the area starts at x = 151.
    const int c = juce::jmin (w, w / (2 - (fullWidth ? 1 : 0)));
    return { w - c, 0, c, getHeight() };
}

void PropertiesPanelProperty::paint (juce::Graphics& g)
{
    if (! fullWidth)
        getLookAndFeel().drawPropertyComponentLabel (g, getWidth(), juce::roundToInt (0.85 * getHeight()), *this);
}

juce::Path makeRowShape (juce::Rectangle<float> area, float corner, bool topLeft, bool topRight, bool bottomLeft,
                         bool bottomRight)
{
    juce::Path p;
    p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner, topLeft,
                           topRight, bottomLeft, bottomRight);
    return p;
}

} // namespace cmn
