/*
 * Draws knobs, slider thumbs, toggles, tabs and slider text boxes for every component using this
 * look. Rotary and linear sliders draw the owned knob drawable, and rotary sliders also draw the
 * pointer drawable, which is rotated in place on each draw. Fonts are resolved through one
 * process-wide typeface provider, with JUCE's default as the fallback. Disabled sliders draw their
 * images, rings and tracks at reduced opacity.
 */
#include "plugin_base/ui/DrawableLookAndFeel.h"

#include <atomic>

namespace kvb
{
namespace
{
// One pointer shared by every instance; it is atomic so any thread may set it.
std::atomic<DrawableLookAndFeel::TypefaceProvider> typefaceProvider { nullptr };
} // namespace

void DrawableLookAndFeel::setTypefaceProvider (TypefaceProvider provider) noexcept
{
    typefaceProvider = provider;
}

DrawableLookAndFeel::TypefaceProvider DrawableLookAndFeel::getTypefaceProvider() noexcept
{
    return typefaceProvider.load();
}

juce::Typeface::Ptr DrawableLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE chooses whenever no provider is set or the provider returns null.
    if (const auto provider = getTypefaceProvider())
        if (auto typeface = provider (font))
            return typeface;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

DrawableLookAndFeel::DrawableLookAndFeel (std::unique_ptr<juce::Drawable> knob, std::unique_ptr<juce::Drawable> pointer)
    : knobImage (std::move (knob)), pointerImage (std::move (pointer))
{
}

void DrawableLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    // A knob narrower than 16 px draws nothing.
    if (juce::jmin (width, height) < 16)
        return;
    jassert (knobImage != nullptr && pointerImage != nullptr);

    const float opacity = opacityFor (slider);
    // This rounds half up to the centre: a width of 45 gives floor(23.0) = 23.
    const int cx = x + (int) std::floor (width / 2.0f + 0.5f);
    const int cy = y + (int) std::floor (height / 2.0f + 0.5f);
    // The smaller side is made even, then 8 px is taken off as margin: 45 by 60 gives 44 - 8 = 36.
    const int d = (juce::jmin (width, height) & ~1) - 8;
    // The ring's square has its corner truncated to whole pixels.
    const auto square = juce::Rectangle<float> ((float) (int) ((float) cx - (float) d * 0.5f), (float) (int) ((float) cy - (float) d * 0.5f),
                                                (float) d, (float) d);

    const auto pointerBounds = pointerImage->getDrawableBounds();
    // The pointer uses the fixed sweep rather than the slider's angles: position 0 gives -150
    // degrees, 0.5 gives 0 and 1 gives +150, converted to radians.
    const float angle = (position - 0.5f) * pointerSweepDegrees / 360.0f * juce::MathConstants<float>::twoPi;
    // The rotation is set anew about the drawable's own centre on each draw, so the previous
    // frame's turn does not accumulate.
    pointerImage->setTransform (juce::AffineTransform::rotation (angle, pointerBounds.getCentreX(), pointerBounds.getCentreY()));

    // The images fill 0.75 of d, leaving the outer band to the ring; d = 36 gives 27.
    const float imageSide = 0.75f * (float) d;
    const auto imageArea = juce::Rectangle<float> (imageSide, imageSide).withCentre ({ (float) cx, (float) cy });
    knobImage->drawWithin (g, imageArea, juce::RectanglePlacement::stretchToFit, opacity);
    pointerImage->drawWithin (g, imageArea, juce::RectanglePlacement::stretchToFit, opacity);

    auto ring = [&g, &square] (float from, float to, juce::Colour colour)
    {
        juce::Path p;
        // An inner radius of 0.9 of the outer leaves a thin band at the square's edge.
        p.addPieSegment (square, from, to, 0.9f);
        g.setColour (colour);
        g.fillPath (p);
    };
    auto faded = [opacity] (juce::Colour c) { return c.withMultipliedAlpha (opacity); };
    // The full track comes first, then the value arc from the start angle over the position's
    // share of the range, drawn on top.
    ring (startAngle, endAngle, faded (slider.findColour (juce::Slider::trackColourId)));
    ring (startAngle, startAngle + (endAngle - startAngle) * position, faded (slider.findColour (juce::Slider::thumbColourId)));
}

void DrawableLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position, float,
                                            float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    jassert (knobImage != nullptr);
    const float opacity = opacityFor (slider);
    // Every other style is drawn vertically.
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    // Capped at 6 px or a quarter of the cross size: a height of 16 gives 4.
    const float trackWidth = juce::jmin (6.0f, 0.25f * (float) (horizontal ? height : width));

    // A vertical track starts at the bottom, so the filled part grows upward.
    const auto start = horizontal ? juce::Point<float> ((float) x, (float) y + (float) height * 0.5f)
                                  : juce::Point<float> ((float) x + (float) width * 0.5f, (float) (y + height));
    const auto end = horizontal ? juce::Point<float> ((float) (x + width), start.y) : juce::Point<float> (start.x, (float) y);
    // The position is a pixel coordinate along the track's axis; the other coordinate is the
    // track's centre line.
    const auto thumb = horizontal ? juce::Point<float> (position, (float) y + (float) height * 0.5f)
                                  : juce::Point<float> ((float) x + (float) width * 0.5f, position);

    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto line = [&] (juce::Point<float> to, juce::Colour colour)
    {
        juce::Path p;
        p.startNewSubPath (start);
        p.lineTo (to);
        // The alpha is replaced by the opacity, not multiplied with it.
        g.setColour (colour.withAlpha (opacity));
        g.strokePath (p, stroke);
    };
    line (end, slider.findColour (juce::Slider::backgroundColourId));
    line (thumb, slider.findColour (juce::Slider::thumbColourId));

    // The thumb image is a square whose side equals the thumb radius.
    const auto side = (float) getSliderThumbRadius (slider);
    knobImage->drawWithin (g, juce::Rectangle<float> (side, side).withCentre (thumb), juce::RectanglePlacement::stretchToFit, opacity);
}

juce::Label* DrawableLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    if (slider.getSliderStyle() == juce::Slider::LinearHorizontal)
        label->setJustificationType (juce::Justification::centredLeft);
    // The font height equals the text box height.
    label->setFont (juce::Font ((float) slider.getTextBoxHeight()));
    return label;
}

juce::Slider::SliderLayout DrawableLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    // The text box is moved to start at the slider's left edge.
    if (slider.getSliderStyle() == juce::Slider::LinearHorizontal)
        layout.textBoxBounds.setX (layout.sliderBounds.getX());
    return layout;
}

void DrawableLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A 1 px inset, with 30 px kept clear at the right.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box).boldened());
    label.setJustificationType (juce::Justification::centred);
}

void DrawableLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // A height of 16 gives a 12 pt font and a 13.2 px tick box, centred vertically 4 px from the
    // left.
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float tickWidth = fontSize * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (juce::Font (fontSize, juce::Font::bold));
    // The text starts 10 px past the tick box and may wrap over at most 10 lines.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void DrawableLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto area = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto background = button.getTabBackgroundColour();

    if (button.getToggleState())
    {
        g.setColour (background);
    }
    else
    {
        // Brighter at the side next to the bar's edge.
        juce::Point<int> edge, opposite;
        // The gradient runs from the brighter side at the bar's edge toward the opposite side.
        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom: edge = area.getBottomLeft(); opposite = area.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtRight: edge = area.getTopRight(); opposite = area.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtLeft: edge = area.getTopLeft(); opposite = area.getTopRight(); break;
            case juce::TabbedButtonBar::TabsAtTop:
            default: edge = area.getTopLeft(); opposite = area.getBottomLeft(); break;
        }
        g.setGradientFill (juce::ColourGradient (background.brighter (0.2f), edge.toFloat(), background.darker (0.1f),
                                                 opposite.toFloat(), false));
    }
    g.fillRect (area);

    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    // A one-pixel line along the bottom of the area, whatever the orientation.
    g.fillRect (area.withTop (area.getBottom() - 1));

    const auto textColour = button.getToggleState() ? juce::Colour (0xffffffff)
                                                    : background.contrasting().withMultipliedAlpha (0.6f);
    const auto textArea = button.getTextArea().toFloat();
    float length = textArea.getWidth(), depth = textArea.getHeight();
    // On a vertical bar the text runs along the tab's height, so length and depth are swapped.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    juce::TextLayout layout;
    createTabTextLayout (button, length, depth, textColour, layout);

    juce::AffineTransform t;
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // Turned -90 degrees so the text reads bottom to top, with its origin at the text
            // area's bottom-left corner.
            t = t.rotated (juce::MathConstants<float>::pi * -0.5f).translated (textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // Turned +90 degrees so the text reads top to bottom, with its origin at the top-right
            // corner.
            t = t.rotated (juce::MathConstants<float>::pi * 0.5f).translated (textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default: t = t.translated (textArea.getX(), textArea.getY()); break;
    }
    // The transform is undone when this scope ends, so later painting is not turned.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (t);
    layout.draw (g, { length, depth });
}

void DrawableLookAndFeel::createTabTextLayout (const juce::TabBarButton& button, float length, float depth,
                                               juce::Colour colour, juce::TextLayout& layout)
{
    // The height is clamped so a zero or huge depth still makes a valid font: a depth of 30 gives
    // 13.5.
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), juce::jlimit (0.1f, 10000.0f, depth * 0.45f),
                     juce::Font::bold);
    font.setUnderline (button.hasKeyboardFocus (false));
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (button.getButtonText().trim(), font, colour);
    // Wraps and centres the text within the given length.
    layout.createLayout (text, length);
}

} // namespace kvb
