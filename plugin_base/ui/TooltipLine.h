#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{
/** A line that shows the name and tooltip of the component under the mouse. Colours: 0 the
    background, 1 the tip, 2 the name. Message thread. */
class TooltipLine : public juce::Component, public juce::Timer
{
public:
    enum ColourIds { backgroundColourId = 0, tipColourId = 1, nameColourId = 2 };

    explicit TooltipLine (int periodMs = 100);
    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** One tick's decision, from what the desktop reports. */
    void update (juce::Component* underMouse, bool isTouch, bool otherProcessInFront, bool anyButtonDown);

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getTip() const noexcept { return tip; }
    bool isShown() const noexcept { return shown; }

private:
    juce::String name, tip;
    bool shown = false;
};

} // namespace kvb
