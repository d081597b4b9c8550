#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
/** A number shown as a label and changed by dragging the digit under the pointer up or down,
    by the arrow keys, or by typing. Typed values are held to the bounds like dragged ones, and
    in integer mode also to the int range. Message thread only. */
class DraggableNumber : public juce::Label, private juce::Label::Listener
{
public:
    enum Mode
    {
        digitMode = 0,
        integerMode = 1,
        logarithmicMode = 2
    };

    /** Drag distance in pixels per unit step of the dragged place. */
    static constexpr float pixelsPerStep = 1.0f / 0.7f;
    /** The text the digit layout pads with, so places past the shown decimals can be dragged. */
    static constexpr int paddedDecimals = 6;

    explicit DraggableNumber (int mode);
    ~DraggableNumber() override;

    /** Shows x (held to the bounds) and announces it through onValueChange when notify is set
        and it differs from the last announced value. */
    void setValue (double x, bool notify);

    /** The number the label shows; text that is no number reads as 0. */
    double getValue() const;

    /** The text of x with `decimals` places (0: plain conversion, -1: 8 places), as this mode
        shows it. */
    juce::String format (double x, int decimals) const;

    /** The decimal place under the horizontal position: 0 for the whole units, k for the k-th
        decimal, -1 for none. Also sets highlightArea. */
    int digitAt (float px);

    const int mode;
    int dragDigit = 0;
    int hoverDigit = -1;
    double dragStartValue = 0.0;
    juce::Rectangle<float> highlightArea;
    double lastValue = 0.0;
    double logDragSteps = 256.0;
    int lastDragY = 0;
    double minimum = 0.0, maximum = 0.0;
    bool hasMinimum = false, hasMaximum = false;
    bool resettable = false;
    bool resetActive = false;
    bool useEllipsis = true;
    double defaultValue = 0.0, valueBeforeReset = 0.0;
    juce::Colour highlightColour, textColour;

    /** Never empty. */
    std::function<void (float)> onValueChange = [] (float) {};
    std::function<void()> onGestureStart = [] {};
    std::function<void()> onGestureEnd = [] {};
    std::function<void (bool)> onActiveChange = [] (bool) {};

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

protected:
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    void labelTextChanged (juce::Label*) override {}
    void readColours();
    /** x held to the bounds, and to the int range in integer mode. */
    double limit (double x) const;
    juce::Rectangle<float> textArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableNumber)
};

} // namespace cmn
