#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The close cross of panels and dialogs: a symbol on a round background in the theme's hover
    colour. The owner sets onClick. */
class AppShapeButton : public juce::Button
{
public:
    AppShapeButton();

    /** Two bars from corner to corner of the unit square. */
    static juce::Path createCloseShape();

    /** Paints a round shape button: a circle of the button's width less 8 in background, and
        shape fitted into the middle 30% in the button's text colour, 60% alpha when disabled or
        down. */
    static void paintRoundShape (juce::Graphics& g, juce::Button& button, juce::Colour background,
                                 const juce::Path& shape, bool isButtonDown, float shapeAlpha = 1.0f);

protected:
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Path normalShape;
    juce::Path toggledShape;
    float shapeAlpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppShapeButton)
};

} // namespace cmn
