/*
 * A one-line text field that paints its own rounded background, a focus ring in the toolbar's
 * active text colour, and its hint at half alpha, with a clear button kept at its right edge. The
 * clear button empties the text with notification, so onTextChange handlers run again, and then
 * gives the focus back to the field.
 */
#include "framework/dialogs/SearchEditor.h"

namespace cmn
{
SearchEditor::SearchEditor()
    : juce::TextEditor ({}, 0)
{
    clearButton.glyphHeight = 12;
    // Clicking the button does not take the focus away; the click handler grabs it for the field
    // again anyway.
    clearButton.setWantsKeyboardFocus (false);
    clearButton.setAlwaysOnTop (true);
    clearButton.onClick = [this]
    {
        // Passing true sends the change notification, so a search bound to onTextChange clears its
        // results.
        setText ({}, true);
        grabKeyboardFocus();
    };
    addAndMakeVisible (clearButton);
}

SearchEditor::~SearchEditor()
{
    removeChildComponent (&clearButton);
}

void SearchEditor::resized()
{
    juce::TextEditor::resized();
    // In a field narrower than 30, the button takes the whole width; for example, at width 20 it
    // sits at x 0 and is 20 wide.
    const int w = juce::jmin (clearButtonWidth, getWidth());
    clearButton.setBounds (getWidth() - w, 0, w, getHeight());
}

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape hands the focus back and stays unused, so a window around the field can close too.
    if (key == juce::KeyPress::escapeKey)
    {
        if (auto* parent = getParentComponent())
            parent->grabKeyboardFocus();
        return false;
    }
    return juce::TextEditor::keyPressed (key);
}

void SearchEditor::paint (juce::Graphics& g)
{
    g.setColour (findColour (backgroundColourKey));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour (ColourKeys::toolbarActiveText));
        // The ring is inset by 1 so the 2-pixel stroke stays inside the bounds; the size is
        // clamped at zero for tiny fields.
        g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2)),
                                cornerSize, 2.0f);
    }
}

void SearchEditor::paintOverChildren (juce::Graphics& g)
{
    const auto hint = getTextToShowWhenEmpty();
    // The hint shows only while a hint is set and the field holds no text.
    if (hint.isEmpty() || ! isEmpty())
        return;

    const auto border = getBorder();
    g.setColour (findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x80));
    g.setFont (getFont().withHeight (13.0f));
    // The hint sits inside the border, shifted 4 right and 2 down, in a 13-point font; text too
    // long for the area is cut with an ellipsis.
    g.drawText (hint,
                juce::Rectangle<int> (border.getLeft() + 4, border.getTop() + 2, getWidth() - border.getLeftAndRight(), getHeight() - border.getTopAndBottom()),
                juce::Justification::centredLeft, true);
}

} // namespace cmn
