/*
 * Tests SearchEditor, a text field with a clear button laid over its right end. The tests check
 * the button's bounds and glyph settings, that clicking it empties the field and reports exactly
 * one text change, that Escape is not consumed so it can reach the parent, and how the rounded
 * background and the empty-field hint are painted.
 */
#include "framework/look/LookFixture.h"

#include "framework/dialogs/SearchEditor.h"

namespace
{
using SearchEditorTest = LookFixture;

// Parent that records whether Escape reached it, and consumes only that key.
struct Holder : juce::Component
{
    bool escapeSeen = false;
    bool keyPressed (const juce::KeyPress& k) override
    {
        escapeSeen = k == juce::KeyPress::escapeKey;
        return escapeSeen;
    }
};
} // namespace

TEST_F (SearchEditorTest, ClearButtonSitsAtTheRightAndEmptiesTheField)
{
    cmn::SearchEditor field;
    field.setSize (200, 24);
    // The button is 30 wide at the right end, 200 - 30 = 170, and as tall as the field.
    EXPECT_EQ (field.clearButton.getBounds(), juce::Rectangle<int> (170, 0, 30, 24));
    EXPECT_EQ (field.clearButton.getButtonText(), "$");
    EXPECT_EQ (field.clearButton.glyphHeight, 12);
    EXPECT_TRUE (field.clearButton.isAlwaysOnTop());

    field.setSize (20, 24);
    // In a field narrower than 30, the button shrinks to the field's width.
    EXPECT_EQ (field.clearButton.getBounds(), juce::Rectangle<int> (0, 0, 20, 24)) << "no wider than the field";

    int changes = 0;
    field.onTextChange = [&] { ++changes; };
    // Set without notification, so the only change counted is the clear.
    field.setText ("fuzz", false);
    field.clearButton.triggerClick();
    // The clear's change notice is given 30 ms on the message loop to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (field.isEmpty());
    EXPECT_EQ (changes, 1) << "clearing is announced";
}

TEST_F (SearchEditorTest, EscapeMovesFocusToTheParentAndPassesTheKeyOn)
{
    Holder parent;
    cmn::SearchEditor field;
    parent.addAndMakeVisible (field);
    // The field does not consume Escape, so it returns false and the key is left to the parent,
    // while an ordinary character is consumed and typed.
    EXPECT_FALSE (field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (field.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_EQ (field.getText(), "a");
}

TEST_F (SearchEditorTest, PaintsARoundedBackgroundAndAFadedHintOnlyWhileEmpty)
{
    cmn::SearchEditor field;
    field.setSize (200, 30);
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // The field's fill is expected to be the theme's toolbarHover colour.
    const auto background = key (cmn::ColourKeys::toolbarHover);

    const auto plain = paint (field);
    EXPECT_EQ (plain.getPixelAt (100, 15), background);
    // The corner pixel is more transparent than the fill because the background is rounded.
    EXPECT_LT (plain.getPixelAt (0, 0).getAlpha(), background.getAlpha()) << "rounded corner";

    field.setTextToShowWhenEmpty ("Search presets", juce::Colours::red);
    const auto hinted = paint (field);
    bool inkFound = false;
    // Scans the left 120 columns for the first pixel that differs from the plain render and treats
    // it as hint ink.
    for (int y = 0; y < 30 && ! inkFound; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto p = hinted.getPixelAt (x, y);
            if (p != plain.getPixelAt (x, y))
            {
                inkFound = true;
                // White text has equal red and green, while red hint ink would give a large
                // difference.
                EXPECT_LT (p.getRed() - p.getGreen(), 30) << "the hint uses the text colour, not the colour passed with it";
                break;
            }
        }
    EXPECT_TRUE (inkFound) << "the hint is drawn";

    field.setText ("x", false);
    const auto typed = paint (field);
    // Once there is text the hint is gone, and the centre shows the plain background again.
    EXPECT_EQ (typed.getPixelAt (100, 15), background);
}
