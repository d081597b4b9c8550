/*
 * Paints the label and a trailing blank in the label colour, then the value in the width left over
 * in the value colour, both in one bold font.
 */
#include "plugin_base/ui/LabelValueLine.h"

namespace kvb
{
void LabelValueLine::paint (juce::Graphics& g)
{
    const juce::Font font (fontHeight, juce::Font::bold);
    g.setFont (font);
    const auto labelText = label + " ";
    // The label width is capped at the component's width: a 120 px label in an 80 px line takes
    // all 80 and leaves the value no width.
    const int labelWidth = juce::jmin (getWidth(), juce::roundToInt (font.getStringWidthFloat (labelText)));
    auto area = getLocalBounds();
    g.setColour (findColour (labelColourId));
    g.drawText (labelText, area.removeFromLeft (labelWidth), juce::Justification::centredLeft, true);
    g.setColour (findColour (valueColourId));
    g.drawText (value, area, juce::Justification::centredLeft, true);
}

} // namespace kvb
