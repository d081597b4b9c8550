#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{
/** A label and its value on one line, in a bold font: colour 0 the label, 1 the value. */
class LabelValueLine : public juce::Component
{
public:
    enum ColourIds { labelColourId = 0, valueColourId = 1 };
    void paint (juce::Graphics& g) override;

    juce::String label, value;
    float fontHeight = 15.0f;
};

} // namespace kvb
