/*
 * Creates the standalone window's title-bar buttons from a type number. Each button builds one
 * shape for the normal state and one for the toggled state, once, in the constructor. Painting
 * goes through AppShapeButton::paintRoundShape, which scales any shape to fit, so each shape can
 * use its own units.
 */
#include "framework/look/AppDocumentWindowButton.h"

#include "framework/look/AppShapeButton.h"
#include "framework/resources/Themes.h"

namespace cmn
{
namespace
{
juce::Path strokedOutline (const juce::Path& path, float thickness)
{
    juce::Path outline;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered).createStrokedPath (outline, path);
    return outline;
}
} // namespace

AppDocumentWindowButton::AppDocumentWindowButton (int type)
    : juce::Button ({})
{
    // An unknown type leaves the name, tooltip and both shapes empty, so only the round background
    // is painted.
    switch (type)
    {
        case minimise:
        {
            setName ("minimise");
            // A bar 0.2 thick across a unit box; scaling to fit keeps its proportions.
            normalShape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.2f);
            toggledShape = normalShape;
            break;
        }
        case maximise:
        {
            setName ("maximise");
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
            // A square outline 30 units thick, mitered so the corners stay square.
            normalShape = strokedOutline (square, 30.0f);

            // The restore symbol is an open path covering only the visible part of the back
            // square, from (45,100) round to (100,45), plus a whole front square offset by 45;
            // both are stroked alike.
            juce::Path restore;
            restore.startNewSubPath (45.0f, 100.0f);
            restore.lineTo (0.0f, 100.0f);
            restore.lineTo (0.0f, 0.0f);
            restore.lineTo (100.0f, 0.0f);
            restore.lineTo (100.0f, 45.0f);
            restore.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            toggledShape = strokedOutline (restore, 30.0f);
            break;
        }
        case close:
        {
            setName ("close");
            normalShape = AppShapeButton::createCloseShape();
            toggledShape = normalShape;
            break;
        }
        default:
            break;
    }
    setTooltip (getName());
}

void AppDocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    auto background = findColour (ColourKeys::toolbarHover);
    if (shouldDrawButtonAsHighlighted)
        background = background.contrasting (0.04f);
    if (! isEnabled())
        background = background.withAlpha ((juce::uint8) 64);

    // Falls back to normalShape when the button is toggled but toggledShape is empty. A disabled
    // background drops to alpha 64 of 255.
    const bool restore = getToggleState() && ! toggledShape.isEmpty();
    AppShapeButton::paintRoundShape (g, *this, background, restore ? toggledShape : normalShape,
                                     shouldDrawButtonAsDown);
}

} // namespace cmn
