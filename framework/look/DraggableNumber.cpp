/*
 * A label whose number changes when the user drags it vertically, presses the arrow keys or types.
 * mouseDown picks the dragged place through digitAt and records the start value. mouseDrag turns
 * the pointer's vertical offset into a change of that place, or into a multiplicative step in
 * logarithmic mode. It passes the result to setValue, which clamps it with limit, rewrites the
 * text with format and fires onValueChange. Gesture callbacks bracket each drag and editor
 * session. paint draws the highlight that digitAt set, then the text, then faint zeros for places
 * past the shown decimals.
 */
#include "framework/look/DraggableNumber.h"

#include "framework/look/CachedFontStringWidth.h"
#include "framework/resources/Fonts.h"

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
constexpr float fontHeight = 14.0f;
constexpr int maxGhostPlaces = 7;

/** v cut toward zero to `places` decimals. The small nudge keeps 0.3 * 10 from reading as 2.999. */
double cutToPlaces (double v, int places)
{
    const double scale = std::pow (10.0, places);
    // The nudge takes the sign of v so negatives are also cut toward zero: v -1.2345, places 2
    // gives trunc(-123.45) / 100 = -1.23.
    const double nudge = v >= 0.0 ? 1.0e-9 : -1.0e-9;
    return std::trunc (v * scale + nudge) / scale;
}

int decimalsAfterPoint (const juce::String& text)
{
    // "12.340" has its point at index 2 of 6 characters, giving 3; "12." and text without a point
    // give 0.
    const int dot = text.indexOfChar ('.');
    return dot < 0 ? 0 : text.length() - dot - 1;
}
} // namespace

DraggableNumber::DraggableNumber (int numberMode) : mode (numberMode)
{
    setWantsKeyboardFocus (true);
    addListener (this);
    if (auto* fonts = Fonts::getCurrent())
        setFont (fonts->getTabularFont().withHeight (fontHeight));
    else
        setFont (juce::Font (fontHeight));
    readColours();
}

DraggableNumber::~DraggableNumber()
{
    removeListener (this);
}

void DraggableNumber::readColours()
{
    highlightColour = findColour (juce::ComboBox::outlineColourId);
    textColour = findColour (juce::Label::textColourId);
}

void DraggableNumber::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    readColours();
}

void DraggableNumber::colourChanged()
{
    juce::Label::colourChanged();
    readColours();
}

double DraggableNumber::limit (double x) const
{
    // Both bounds at zero mean no range was set, so clamping is skipped even when hasMinimum or
    // hasMaximum is true.
    if (! (minimum == 0.0 && maximum == 0.0))
    {
        if (hasMinimum && x < minimum)
            x = minimum;
        if (hasMaximum && x > maximum)
            x = maximum;
    }
    // NaN or infinity becomes 0 and everything else is clamped into the int range, so the value
    // fits an int.
    if (mode == integerMode)
        x = juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                          std::isfinite (x) ? x : 0.0);
    return x;
}

void DraggableNumber::setValue (double x, bool notify)
{
    // A new value ends the Ctrl-click reset toggle, so the next Ctrl-click saves the current value
    // again instead of restoring the old one.
    resetActive = false;
    x = limit (x);
    // The text is rewritten even without notification, using the dragged place as its number of
    // decimals.
    setText (format (x, dragDigit), juce::dontSendNotification);

    // Only a notified value that differs from lastValue is announced and stored, so a drag pinned
    // at a bound reports it once.
    if (! notify || juce::approximatelyEqual (x, lastValue))
        return;
    lastValue = x;
    onValueChange ((float) x);
}

double DraggableNumber::getValue() const
{
    return getText().getDoubleValue();
}

juce::String DraggableNumber::format (double x, int decimals) const
{
    juce::String text;
    if (decimals > 0)
        text = juce::String (x, decimals);
    else if (decimals == -1)
        text = juce::String (x, 8);
    else if (std::abs (x) < 1.0e15 && x == std::trunc (x))
        // The plain conversion switches to exponent text above six digits, which reads back as
        // another number: whole numbers are written out.
        text = juce::String ((juce::int64) x);
    else
        text = juce::String (x, 0);

    // Modes other than integer always end with a point: 3 becomes "3.", which decimalsAfterPoint
    // counts as 0 places.
    if (mode != integerMode && ! text.containsChar ('.'))
        text << '.';
    return text;
}

juce::Rectangle<float> DraggableNumber::textArea() const
{
    // digitAt and paint both lay the text out in this area, the local bounds less the label's
    // border.
    return getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
}

int DraggableNumber::digitAt (float px)
{
    const auto font = getFont();
    const auto area = textArea();
    // Centres one line of font height vertically, matching the centred-left drawing in paint.
    const float top = area.getCentreY() - font.getHeight() * 0.5f;
    const bool insideComponent = px >= 0.0f && px < (float) getWidth();

    // Integer and logarithmic modes have one target, the whole-number part: 0 when the pointer is
    // left of its right edge and inside the component, else -1.
    if (mode != digitMode)
    {
        const auto shown = mode == integerMode ? getText().upToFirstOccurrenceOf (".", false, false)
                                               : juce::String (getValue(), 0);
        const juce::Rectangle<float> box (area.getX(), top, font.getStringWidthFloat (shown), font.getHeight());
        if (px < box.getRight() && insideComponent)
        {
            highlightArea = box;
            return 0;
        }
        return -1;
    }

    // Pads with zeros and cuts to exactly paddedDecimals places after the point, so unshown places
    // can be hit: "1.5" becomes "1.5000000" and then "1.500000".
    auto padded = getText() + "000000";
    const int dot = padded.indexOfChar ('.');
    padded = padded.substring (0, dot < 0 ? paddedDecimals : dot + 1 + paddedDecimals);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, padded, area.getX(), top + font.getAscent());

    // Finds the first glyph whose right edge reaches the pointer. A hit in the whole part falls
    // through to the point glyph and returns 0 with all whole-number glyphs highlighted. A decimal
    // hit returns its place: index 3 with the point at 1 gives 2.
    int lastCandidate = -1;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.getRight() < px || ! insideComponent)
            continue;
        lastCandidate = i;
        if (dot < 0 || i < dot)
            continue;

        if (i == dot)
        {
            highlightArea = {};
            for (int j = 0; j < dot; ++j)
                highlightArea = highlightArea.isEmpty() ? glyphs.getGlyph (j).getBounds()
                                                        : highlightArea.getUnion (glyphs.getGlyph (j).getBounds());
            return 0;
        }
        highlightArea = { glyph.getLeft(), glyph.getBaselineY() - font.getAscent(), glyph.getRight() - glyph.getLeft(),
                          font.getHeight() };
        return i - dot;
    }
    return lastCandidate;
}

void DraggableNumber::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered place changes.
    const int digit = digitAt (e.position.x);
    if (digit != hoverDigit)
    {
        hoverDigit = digit;
        repaint();
    }
}

void DraggableNumber::mouseEnter (const juce::MouseEvent& e)
{
    // While dragging, the hidden cursor is left alone until mouseUp.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateMouseCursor();
}

void DraggableNumber::mouseExit (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateMouseCursor();
    hoverDigit = -1;
    repaint();
}

void DraggableNumber::mouseDown (const juce::MouseEvent& e)
{
    if (getCurrentTextEditor() != nullptr)
        return;

    onActiveChange (true);
    // The first Ctrl-click saves lastValue and shows defaultValue; the next one restores the saved
    // value.
    if (e.mods.isCtrlDown() && resettable)
    {
        if (resetActive)
            setValue (valueBeforeReset, true);
        else
        {
            valueBeforeReset = lastValue;
            setValue (defaultValue, true);
            // Set after setValue, which clears it.
            resetActive = true;
        }
    }
    // Read after a possible reset, so the drag starts from the value now shown.
    dragStartValue = getValue();

    if (mode != digitMode)
    {
        dragDigit = 0;
        lastDragY = juce::roundToInt (e.position.y);
        return;
    }
    // A press on no place gives -1, and mouseDrag then does nothing.
    dragDigit = digitAt ((float) juce::roundToInt (e.mouseDownPosition.x));
    onGestureStart();
}

void DraggableNumber::mouseDrag (const juce::MouseEvent& e)
{
    if (getCurrentTextEditor() != nullptr || dragDigit < 0)
        return;

    // The highlight follows the press point, since the pointer is warped while dragging.
    hoverDigit = digitAt ((float) juce::roundToInt (e.mouseDownPosition.x));
    setMouseCursor (juce::MouseCursor::NoCursor);
    // Unbounded movement warps the real pointer: only for a number the user sees.
    if (isShowing())
        e.source.enableUnboundedMouseMovement (true);

    const int pointerY = juce::roundToInt (e.position.y);
    // Each pixel moved up multiplies the value by the logDragSteps-th root (at least the 10th) of
    // hi/lo. With lo 0.01, hi 1 and 256 steps, 256 pixels up multiply by 100. With no bounds the
    // range is about 0.01 to 1.
    if (mode == logarithmicMode)
    {
        double lo = minimum, hi = maximum;
        constexpr double lowFraction = (double) 0.01f;
        if (lo == 0.0 && hi == 0.0)
        {
            hi = 1.0;
            lo = hi * lowFraction;
        }
        if (hi <= lo && lo > 0.0)
            hi = lo * 100.0; // no upper bound: two decades above the minimum
        if (hi > 0.0 && lo <= 0.0)
            lo = hi * lowFraction;
        const double step = std::exp (std::log (hi / lo) / juce::jmax (10.0, logDragSteps));
        // Clamping first makes a value of 0 start from lo.
        setValue (juce::jlimit (lo, hi, lastValue) * std::pow (step, (double) (lastDragY - pointerY)), true);
        lastDragY = pointerY;
        return;
    }

    // Shift adds one place. With dragDigit 1 the unit is 0.01; 10 pixels down gives an offset of
    // 7, so the value is start minus 0.07. The offset is measured from the press, not the last
    // event.
    const int places = dragDigit + (e.mods.isShiftDown() ? 1 : 0);
    const double unit = places == 0 ? 1.0 : 1.0 / std::pow (10.0, places);
    const float offset = (e.position.y - e.mouseDownPosition.y) * 0.7f;
    setValue (cutToPlaces (dragStartValue - (double) offset * unit, places), true);
}

void DraggableNumber::mouseUp (const juce::MouseEvent& e)
{
    if (getCurrentTextEditor() != nullptr)
        return;

    // Stays active after release only if the label kept the keyboard focus.
    onActiveChange (hasKeyboardFocus (false));
    repaint();

    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateMouseCursor();
    // After a real drag the pointer is put back at the press point and unbounded movement ends.
    if (isShowing() && e.mouseWasDraggedSinceMouseDown())
    {
        auto source = e.source;
        source.setScreenPosition (e.mouseDownPosition + getScreenPosition().toFloat());
        source.enableUnboundedMouseMovement (false);
    }
    onGestureEnd();

    // A plain click, with no drag and no popup-menu click, opens the editor when single-click
    // editing is on.
    if (isEditableOnSingleClick() && isEnabled() && contains (e.getPosition())
        && ! (e.mouseWasDraggedSinceMouseDown() || e.mods.isPopupMenu()))
        showEditor();
}

bool DraggableNumber::keyPressed (const juce::KeyPress& key)
{
    // Keys pass on when the label is click-editable, Ctrl is held or an editor is open.
    if (isEditableOnSingleClick() || isEditableOnDoubleClick() || key.getModifiers().isCtrlDown()
        || getCurrentTextEditor() != nullptr)
        return false;

    const auto c = key.getTextCharacter();
    // Opens the editor seeded with the typed character, caret after it, so typing starts a new
    // number.
    if (c == '+' || c == '-' || c == '.' || juce::CharacterFunctions::isDigit (c))
    {
        showEditor();
        if (auto* ed = getCurrentTextEditor())
        {
            ed->setText (juce::String::charToString (c), false);
            ed->setCaretPosition (1);
        }
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::upKey))
    {
        // Arrows step one whole unit whatever the dragged place; setValue clamps.
        setValue (getValue() + 1.0, true);
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        setValue (getValue() - 1.0, true);
        return true;
    }
    return false;
}

void DraggableNumber::focusGained (FocusChangeType cause)
{
    if (isEditableOnSingleClick() && isEnabled() && cause == focusChangedByTabKey)
        showEditor();
    onActiveChange (true);
}

void DraggableNumber::focusLost (FocusChangeType)
{
    onActiveChange (false);
}

void DraggableNumber::editorShown (juce::TextEditor* editor)
{
    onActiveChange (true);
    onGestureStart();
    editor->setJustification (juce::Justification::centredLeft);
    juce::Label::editorShown (editor);
}

void DraggableNumber::editorAboutToBeHidden (juce::TextEditor* editor)
{
    onActiveChange (hasKeyboardFocus (true));
    // The label takes the editor's text once it is hidden: hand it the held, formatted value
    // so a typed number obeys the same bounds as a dragged one.
    const double typed = limit (editor->getText().getDoubleValue());
    // Makes setValue format the typed value with the plain conversion, not the places of the last
    // drag.
    dragDigit = 0;
    setValue (typed, false);
    editor->setText (getText(), false);
    onGestureEnd();
    juce::Label::editorAboutToBeHidden (editor);
}

void DraggableNumber::paint (juce::Graphics& g)
{
    // Drawn even under an open editor, stronger while the button is held.
    if (hoverDigit >= 0)
    {
        g.setColour (highlightColour.withAlpha (isMouseButtonDown() ? 0.5f : 0.3f));
        g.fillRoundedRectangle (highlightArea, 2.5f);
    }
    if (getCurrentTextEditor() != nullptr)
        return;

    const auto area = textArea();
    const auto font = getFont();
    auto text = getText();
    const int shownDecimals = decimalsAfterPoint (text);
    // Ghost zeros run from the shown decimals up to the hovered place, capped at 7 decimals: "1.5"
    // hovered at place 4 gives min(6, 3) = 3 zeros.
    const int ghosts = juce::jmin (maxGhostPlaces - shownDecimals, hoverDigit - shownDecimals);

    auto* widths = CachedFontStringWidth::getInstance();
    // Without ellipsis, a number with no shown decimals that overflows by more than 3 pixels is
    // cut and marked, up to five times: "123456." becomes "12345>" and then "1234>".
    if (! useEllipsis && shownDecimals == 0)
    {
        for (int i = 0; i < 5 && widths->getStringWidth (font, text) > area.getWidth() + 3.0f; ++i)
            text = text.trimCharactersAtEnd (".>").dropLastCharacters (1) + ">";
    }

    g.setFont (font);
    g.setColour (textColour);
    g.drawText (text, area, juce::Justification::centredLeft, useEllipsis);

    if (mode == digitMode && ghosts > 0)
    {
        // Ghosts start at the measured right edge of the drawn text; the width comes from the
        // shared cache because this runs on every paint.
        const float textRight = area.getX() + widths->getStringWidth (font, text);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x66));
        g.drawText (juce::String::repeatedString ("0", ghosts),
                    juce::Rectangle<float> (textRight, area.getY(), juce::jmax (0.0f, area.getRight() - textRight),
                                            area.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

} // namespace cmn
