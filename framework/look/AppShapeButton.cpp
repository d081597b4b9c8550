/*
 * Provides a round close button and the drawing helpers it shares with AppDocumentWindowButton.
 * createCloseShape builds the cross, and paintRoundShape draws a circular background with a shape
 * scaled into its centre.
 */
#include "framework/look/AppShapeButton.h"

#include "framework/resources/Themes.h"

namespace cmn
{
AppShapeButton::AppShapeButton()
    : juce::Button ({})
{
    setName ("close");
    setTooltip ("close");
    normalShape = createCloseShape();
    toggledShape = normalShape;
}

juce::Path AppShapeButton::createCloseShape()
{
    juce::Path cross;
    // Two diagonals of a unit square, each 0.2 thick.
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.2f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.2f);
    return cross;
}

void AppShapeButton::paintRoundShape (juce::Graphics& g, juce::Button& button, juce::Colour background,
                                      const juce::Path& shape, bool isButtonDown, float alpha)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // The circle has diameter width − 8, sits at x 4 and is centred vertically with integer
    // division; a 32×32 button gets a 24 px circle at (4,4).
    const int diameter = width - 8;
    g.setColour (background);
    g.fillEllipse (4.0f, (float) ((height - diameter) / 2), (float) diameter, (float) diameter);

    // An empty shape leaves just the background.
    if (shape.isEmpty())
        return;
    // Disabled or pressed buttons draw the shape at alpha 0.6 instead of the given alpha.
    const bool dimmed = ! button.isEnabled() || isButtonDown;
    g.setColour (button.findColour (juce::TextButton::textColourOffId).withAlpha (dimmed ? 0.6f : alpha));
    const float h = (float) height;
    // The shape fits a square 0.3 × height wide, centred horizontally, with proportions kept. For
    // 32×32 it spans 11.2 to 20.8 on both axes.
    const juce::Rectangle<float> box ((float) ((width - height) / 2) + 0.35f * h, 0.35f * h, 0.3f * h, 0.3f * h);
    g.fillPath (shape, shape.getTransformToScaleToFit (box, true));
}

// Returns the button to its normal state after each click and repaints, dropping the hover or down
// look.
void AppShapeButton::clicked()
{
    setState (buttonNormal);
    repaint();
}

void AppShapeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto background = findColour (ColourKeys::toolbarHover);
    if (shouldDrawButtonAsHighlighted)
        background = background.contrasting (0.04f);
    if (! isEnabled())
        background = background.interpolatedWith (juce::Colours::black, 0.5f);

    paintRoundShape (g, *this, background, getToggleState() ? toggledShape : normalShape, shouldDrawButtonAsDown,
                     shapeAlpha);
}

} // namespace cmn
