/*
 * Drives DraggableNumber with synthetic mouse calls made straight on the component and through its
 * text editor, then reads back the shown text or value. The fixture makes a 120 x 24 number in a
 * given mode with a given text, finds the x of any character position from the component's own
 * font and border, and types by opening the editor, replacing its text and closing it so the entry
 * applies.
 */
#include "LookFixture.h"
#include "framework/look/DraggableNumber.h"
#include "support/SyntheticMouse.h"

#include <limits>

using cmn::DraggableNumber;

namespace
{
/** A press, an optional drag to `to`, and the release, with the modifiers held throughout. */
void clickOrDrag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    const bool drags = from != to;
    // Press and drag carry the left button as well as the modifiers; the release carries only the
    // modifiers, as no button is down after it.
    const auto pressed = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (synthetic_mouse::event (c, from, from, pressed));
    if (drags)
        c.mouseDrag (synthetic_mouse::event (c, to, from, pressed, 1, true));
    c.mouseUp (synthetic_mouse::event (c, to, from, mods, 1, drags));
}

struct DraggableNumberTest : LookFixture
{
    std::unique_ptr<DraggableNumber> make (int mode, const juce::String& text)
    {
        auto n = std::make_unique<DraggableNumber> (mode);
        n->setSize (120, 24);
        n->setText (text, juce::dontSendNotification);
        return n;
    }

    /** The x of the middle of the glyph at `index` of the number's text. */
    static float glyphCentre (DraggableNumber& n, int index)
    {
        juce::GlyphArrangement glyphs;
        const auto area = n.getBorderSize().subtractedFrom (n.getLocalBounds()).toFloat();
        // Six zeros are appended so positions past the end of the text, where ghost digits appear,
        // still have glyphs to measure.
        glyphs.addLineOfText (n.getFont(), n.getText() + "000000", area.getX(), 0.0f);
        return glyphs.getGlyph (index).getBounds().getCentreX();
    }

    static void typeInto (DraggableNumber& n, const juce::String& typed)
    {
        n.showEditor();
        auto* editor = n.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (typed, false);
        // Passing false keeps the typed text, so closing the editor applies it.
        n.hideEditor (false);
    }
};
} // namespace

// Each pixel upward adds 0.7: 10 up gives 64 + 7 = 71, 1 up gives 64.7 shown as 64, 1 down gives
// 63.3 shown as 63, so the fraction is dropped rather than rounded.
TEST_F (DraggableNumberTest, IntegerDragMovesSevenTenthsOfAUnitPerPixelUpwards)
{
    struct Case
    {
        float dy;
        const char* shown;
    };
    for (const auto& c : { Case { -10.0f, "71" }, Case { -1.0f, "64" }, Case { 1.0f, "63" }, Case { 0.0f, "64" } })
    {
        auto n = make (DraggableNumber::integerMode, "64");
        clickOrDrag (*n, { 10.0f, 12.0f }, { 10.0f, 12.0f + c.dy });
        EXPECT_EQ (n->getText(), c.shown) << "dy " << c.dy;
    }
}

// A 64 minimum holds a 388-pixel downward drag at 64. With the flag set but both bounds zero no
// limit applies: 100 pixels down subtract 70, giving -6.
TEST_F (DraggableNumberTest, MinimumHoldsDragsOnlyWhenABoundIsNonZero)
{
    auto floor = make (DraggableNumber::integerMode, "64");
    floor->minimum = 64.0;
    floor->hasMinimum = true;
    clickOrDrag (*floor, { 10.0f, 12.0f }, { 10.0f, 400.0f });
    EXPECT_EQ (floor->getText(), "64");

    auto unbounded = make (DraggableNumber::integerMode, "64");
    unbounded->hasMinimum = true; // flag set, but minimum and maximum both 0
    clickOrDrag (*unbounded, { 10.0f, 12.0f }, { 10.0f, 112.0f });
    EXPECT_EQ (unbounded->getText(), "-6");
}

TEST_F (DraggableNumberTest, DigitModeDragsThePlaceUnderThePointer)
{
    // Index 3 of 12.345 is the first decimal; dragging it 10 pixels up gives 13.0.
    auto n = make (DraggableNumber::digitMode, "12.345");
    const float firstDecimal = glyphCentre (*n, 3);
    clickOrDrag (*n, { firstDecimal, 12.0f }, { firstDecimal, 2.0f });
    EXPECT_EQ (n->getText(), "13.0");

    auto shifted = make (DraggableNumber::digitMode, "12.345");
    const float integerPart = glyphCentre (*shifted, 0);
    clickOrDrag (*shifted, { integerPart, 12.0f }, { integerPart, 11.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (shifted->getText(), "12.4") << "shift drags the next place down: tenths";

    auto beyond = make (DraggableNumber::digitMode, "1.5");
    clickOrDrag (*beyond, { 119.0f, 12.0f }, { 119.0f, 0.0f });
    EXPECT_EQ (beyond->getText(), "1.5") << "a press right of every glyph drags nothing";
}

TEST_F (DraggableNumberTest, HoverBeyondTheDecimalsShowsGhostZeros)
{
    // In 2.5, index 4 is the third decimal place, past the text; hovering it sets hoverDigit to 3
    // and a highlight covering that x, and paint draws ghost zeros from about the second decimal
    // on.
    auto n = make (DraggableNumber::digitMode, "2.5");
    const float third = glyphCentre (*n, 4);
    n->mouseMove (synthetic_mouse::event (*n, { third, 12.0f }, { third, 12.0f }, {}));
    EXPECT_EQ (n->hoverDigit, 3);
    EXPECT_TRUE (n->highlightArea.contains (third, n->highlightArea.getCentreY()));

    const auto image = paint (*n);
    const auto ghostArea = juce::Rectangle<int> ((int) glyphCentre (*n, 3) - 2, 0, (int) (third - glyphCentre (*n, 3)) + 6, 24);
    EXPECT_GT (maxAlpha (image, ghostArea), 40) << "ghost zeros drawn after the text";
}

TEST_F (DraggableNumberTest, TypedNumbersAreHeldToTheBoundsAndTheIntRange)
{
    auto n = make (DraggableNumber::integerMode, "100");
    n->minimum = 64.0;
    n->hasMinimum = true;
    // -5 is raised to the 64 minimum; 99999999999 is cut down to the largest int.
    typeInto (*n, "-5");
    EXPECT_EQ (n->getText(), "64");
    typeInto (*n, "99999999999");
    EXPECT_EQ (n->getText(), juce::String (std::numeric_limits<int>::max()));
    EXPECT_EQ (n->getText().getIntValue(), std::numeric_limits<int>::max());
}

TEST_F (DraggableNumberTest, AnnouncesOnlyChangedValues)
{
    auto n = make (DraggableNumber::integerMode, "10");
    int calls = 0;
    n->onValueChange = [&calls] (float) { ++calls; };
    // Only this first call notifies: the next repeats 11, and the one after asks for no
    // notification.
    n->setValue (11.0, true);
    n->setValue (11.0, true);
    n->setValue (12.0, false);
    EXPECT_EQ (calls, 1);
}

TEST_F (DraggableNumberTest, LogarithmicModeWithoutAMaximumSpansTwoDecadesAboveTheMinimum)
{
    auto n = make (DraggableNumber::logarithmicMode, "10");
    n->minimum = 1.0;
    n->hasMinimum = true;
    // From 10, the drag from y 200 to 72 is 128 pixels up, half of 256, one decade: 10 becomes
    // 100.
    n->setValue (10.0, true);
    // 256 pixels span the whole range, 1 to 100: half of them multiply by 10.
    clickOrDrag (*n, { 5.0f, 200.0f }, { 5.0f, 72.0f });
    EXPECT_NEAR (n->getValue(), 100.0, 1e-6);
}
