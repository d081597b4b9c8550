#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{
/** A look that draws rotary knobs and linear-slider thumbs from two drawables (the knob body
    and its pointer), shows text in bold and lays a few things out its own way. Both images must
    be set before a slider is drawn. Message thread. */
class DrawableLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DrawableLookAndFeel (std::unique_ptr<juce::Drawable> knobImage, std::unique_ptr<juce::Drawable> pointerImage);

    /** Opacity of a disabled slider's images, rings and tracks. */
    static constexpr float disabledOpacity = 0.4f;
    /** The pointer turns through this many degrees over the whole range. */
    static constexpr float pointerSweepDegrees = 300.0f;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    /** A flat tab: the front tab in its colour with white text, the others in a gradient away
        from the bar's edge with dimmed text; one outline line along the bottom; the text turned
        for tabs at the left and right. */
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    /** The tab's trimmed text, centred, bold, 0.45 of the depth high and underlined while the
        tab has the keyboard focus, laid out for `length`. */
    static void createTabTextLayout (const juce::TabBarButton&, float length, float depth, juce::Colour colour,
                                     juce::TextLayout& layout);
    /** The registered provider's typeface, else JUCE's own choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Gives the typeface for a font, or null to leave the choice to JUCE. This library has no
        font registry: the layer that owns one registers its provider when the registry is made.
        Any thread: the provider is one atomic function pointer. */
    using TypefaceProvider = juce::Typeface::Ptr (*) (const juce::Font&);
    static void setTypefaceProvider (TypefaceProvider provider) noexcept;
    static TypefaceProvider getTypefaceProvider() noexcept;

    juce::Drawable& getKnobImage() const noexcept { return *knobImage; }
    juce::Drawable& getPointerImage() const noexcept { return *pointerImage; }

    /** 0.4 when the slider or a parent is disabled, else 1. */
    static float opacityFor (const juce::Component& c) noexcept { return c.isEnabled() ? 1.0f : disabledOpacity; }

private:
    std::unique_ptr<juce::Drawable> knobImage, pointerImage;
};

} // namespace kvb
