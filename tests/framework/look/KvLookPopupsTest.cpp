/*
 * Checks KvLook's popup menus, tooltips and combo boxes. drawItem renders a single 200 x 22 menu
 * item with chosen flags; other tests draw separators, menu and tooltip backgrounds straight
 * through the look, or ask it for item sizes, shortcut cap layout, tooltip text and bounds, and
 * combo box menu options. A small AudioProcessorEditor holding a combo box inside a panel checks
 * that the combo menu is placed inside the editor; that test and the hover test need a display and
 * skip without one.
 */
#include "LookFixture.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include "plugin_base/state/DummyProcessor.h"

namespace
{
using PopupLook = LookFixture;

constexpr int itemWidth = 200;
constexpr int itemHeight = 22;

// Passes no separator, no submenu, no icon and no text colour, so only the active, highlighted and
// ticked flags and the two texts vary.
juce::Image drawItem (cmn::KvLook& look, bool isActive, bool isHighlighted, bool isTicked,
                      const juce::String& text, const juce::String& shortcut = {})
{
    return LookFixture::draw (itemWidth, itemHeight, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuItem (g, { 0, 0, itemWidth, itemHeight }, false, isActive, isHighlighted, isTicked, false,
                                text, shortcut, nullptr, nullptr);
    });
}
} // namespace

TEST_F (PopupLook, IdealItemSizes)
{
    int w = 0, h = 0;
    // A separator is 50 x 10 with no standard height, and 2 high with a standard height of 25.
    look->getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);
    EXPECT_EQ (w, 50);
    look->getIdealPopupMenuItemSize ({}, true, 25, w, h);
    EXPECT_EQ (h, 2);

    struct Case { const char* text; int standardHeight; int padding; };
    const Case cases[] = { { "Save preset", 0, 0 }, { "Save  preset", 0, -46 }, { "Save  preset", 22, -46 } };
    for (const auto& c : cases)
    {
        auto font = look->getPopupMenuFont();
        // With a standard height the font shrinks to fit it, e.g. 22 / 1.3 ≈ 16.9, and the item is
        // exactly that height; otherwise it is the font height times 1.3, rounded.
        if (c.standardHeight > 0 && font.getHeight() > (float) c.standardHeight / 1.3f)
            font.setHeight ((float) c.standardHeight / 1.3f);
        const int expectedHeight = c.standardHeight > 0 ? c.standardHeight : juce::roundToInt (font.getHeight() * 1.3f);

        look->getIdealPopupMenuItemSize (c.text, false, c.standardHeight, w, h);
        EXPECT_EQ (h, expectedHeight) << c.text;
        // Width is the text width rounded up plus the height; in these cases the double-spaced
        // text comes out 46 narrower.
        EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat (c.text)) + expectedHeight + c.padding) << c.text;
    }
}

TEST_F (PopupLook, SeparatorIsAThinLineInContrastToTheToolbar)
{
    // The line is one pixel high at y 4, in the toolbar background's contrasting colour, and
    // leaves 15 pixels clear at each end.
    const auto image = draw (itemWidth, 10, [this] (juce::Graphics& g)
    {
        look->drawPopupMenuItem (g, { 0, 0, itemWidth, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    EXPECT_EQ (image.getPixelAt (100, 4), key (cmn::ColourKeys::toolbarBackground).contrasting (0.1f));
    EXPECT_EQ (image.getPixelAt (100, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (14, 4).getAlpha(), 0) << "15 pixels in from each side";
    EXPECT_EQ (image.getPixelAt (itemWidth - 14, 4).getAlpha(), 0);
}

TEST_F (PopupLook, OnlyAnActiveHighlightedItemIsFilledAndAnInactiveOneHasHalfAlphaText)
{
    // (180, 2) lies right of the text, so it shows only the fill. An inactive item has no fill and
    // its text alpha is at most half the text colour's, rounded up; an active unhighlighted one
    // reaches the full alpha.
    const juce::Point<int> fillOnly (itemWidth - 20, 2);
    const auto active = drawItem (*look, true, true, false, "Item");
    EXPECT_EQ (active.getPixelAt (fillOnly.x, fillOnly.y), key (cmn::ColourKeys::popupMenuBackgroundActive));

    const auto inactive = drawItem (*look, false, true, false, "Item");
    EXPECT_EQ (inactive.getPixelAt (fillOnly.x, fillOnly.y).getAlpha(), 0);
    const int textAlpha = look->findColour (juce::PopupMenu::textColourId).getAlpha();
    EXPECT_LE (maxAlpha (inactive, inactive.getBounds()), (textAlpha + 1) / 2);
    EXPECT_EQ (maxAlpha (drawItem (*look, true, false, false, "Item"), inactive.getBounds()), textAlpha);
}

TEST_F (PopupLook, TextStarts8InWithoutIconOrTickAndAfterTheTickColumnWithOne)
{
    // The working rectangle starts at 7 and shrinks by min(200 / 20, 5) = 5 on each side.
    const int workingLeft = 12;
    const int plain = leftmostInk (drawItem (*look, true, false, false, "H"), { 0, 0, itemWidth, itemHeight });
    EXPECT_GE (plain, workingLeft + 8);
    EXPECT_LE (plain, workingLeft + 10);

    const auto ticked = drawItem (*look, true, false, true, "H");
    // The tick column is round (22 / 1.3) = 17, so the tick's ink lies left of 12 + 17 = 29 and
    // the text starts between 29 and 31.
    const int tickColumn = juce::roundToInt ((float) itemHeight / 1.3f);
    EXPECT_LT (leftmostInk (ticked, { 0, 0, itemWidth, itemHeight }), workingLeft + tickColumn) << "the tick";
    const int text = leftmostInk (ticked, { workingLeft + tickColumn, 0, 40, itemHeight });
    EXPECT_GE (text, workingLeft + tickColumn);
    EXPECT_LE (text, workingLeft + tickColumn + 2);
}

TEST_F (PopupLook, ShortcutTokensBecomeCapsInOrderEachAtLeast15Wide)
{
    // Splits the shortcut at each + into caps placed left to right between 20 and 180 on a 22-high
    // row. Each cap's area is its slot less 2, 12 high from y 5, and the last ends at 175.
    const auto caps = look->layoutShortcutCaps ("Ctrl+Shift+S", 20, 180, 0, itemHeight);
    ASSERT_EQ (caps.size(), 3u);
    EXPECT_EQ (caps[0].token, "Ctrl");
    EXPECT_EQ (caps[1].token, "Shift");
    EXPECT_EQ (caps[2].token, "S");
    EXPECT_EQ (caps[2].area.getRight(), 180 - 3 - 2 + 2 - 2) << "the last token sits rightmost";
    for (size_t i = 0; i < caps.size(); ++i)
    {
        EXPECT_GE (caps[i].slotWidth, 15) << caps[i].token;
        EXPECT_EQ (caps[i].area.getWidth(), caps[i].slotWidth - 2);
        EXPECT_EQ (caps[i].area.getY(), 5);
        EXPECT_EQ (caps[i].area.getHeight(), itemHeight - 10);
        if (i > 0)
            EXPECT_EQ (caps[i].area.getX(), caps[i - 1].area.getRight() + 2) << "2 pixels apart";
    }

    const auto image = drawItem (*look, true, false, false, "Save", "Ctrl+Shift+S");
    const auto capFill = key (cmn::ColourKeys::popupMenuText).withAlpha (0.9f);
    // Drawn in an item, caps span from 12 + 8 to the working right edge 200 - 7 - 5 less 3; the
    // pixel just below each cap's top is the menu text colour at 90 % alpha.
    const auto drawn = look->layoutShortcutCaps ("Ctrl+Shift+S", 12 + 8, itemWidth - 7 - 5 - 3, 0, itemHeight);
    for (const auto& cap : drawn)
    {
        const auto pixel = image.getPixelAt (cap.area.getCentreX(), cap.area.getY() + 1);
        EXPECT_NEAR (pixel.getAlpha(), capFill.getAlpha(), 2) << cap.token;
        EXPECT_NEAR (pixel.getRed(), capFill.getRed(), 2) << cap.token;
    }
}

TEST_F (PopupLook, TooltipMarkup)
{
    struct Run { const char* text; bool semiBold; };
    struct Case { const char* tip; const char* shown; std::vector<Run> runs; };
    // In these cases a parenthesised shortcut ending in a colon moves to the front in semibold
    // with the rest plain after it, a trailing one replaces the whole text, and LF or CRLF breaks
    // are removed. Every run is 14 high in the menu text colour.
    const Case cases[] = {
        { "(Ctrl+S:) Save the preset", "Ctrl+S Save the preset", { { "Ctrl+S", true }, { " Save the preset", false } } },
        { "Save (Ctrl+S)", "Ctrl+S", { { "Ctrl+S", true } } },
        { "a\nb", "ab", { { "ab", false } } },
        { "a\r\nb", "ab", { { "ab", false } } },
        { "Plain text", "Plain text", { { "Plain text", false } } },
    };
    const auto semiBoldName = look->getFonts().getSemiBoldFont().getTypefaceName();
    for (const auto& c : cases)
    {
        const auto text = look->createTooltipText (c.tip);
        EXPECT_EQ (text.getText(), c.shown) << c.tip;
        ASSERT_EQ (text.getNumAttributes(), (int) c.runs.size()) << c.tip;
        for (int i = 0; i < text.getNumAttributes(); ++i)
        {
            const auto& attribute = text.getAttribute (i);
            EXPECT_EQ (text.getText().substring (attribute.range.getStart(), attribute.range.getEnd()), c.runs[(size_t) i].text);
            EXPECT_EQ (attribute.font.getTypefaceName() == semiBoldName, c.runs[(size_t) i].semiBold) << c.tip;
            EXPECT_FLOAT_EQ (attribute.font.getHeight(), 14.0f);
            EXPECT_EQ (attribute.colour, key (cmn::ColourKeys::popupMenuText));
        }
    }
}

TEST_F (PopupLook, ATooltipNearTheBottomRightOpensAboveLeftAndStaysInside)
{
    const juce::Rectangle<int> parent (0, 0, 400, 300);
    struct Case { juce::Point<int> pointer; bool left, above; };
    // Near the bottom-right the tip opens above and left of the pointer, near the top-left below
    // and right, near the top-right left but below; each stays inside the 400 x 300 parent and is
    // wider than 40.
    const Case cases[] = { { { 390, 290 }, true, true }, { { 10, 10 }, false, false }, { { 395, 5 }, true, false } };
    for (const auto& c : cases)
    {
        const auto bounds = look->getTooltipBounds ("(Ctrl+Z) Undo the last change", c.pointer, parent);
        EXPECT_TRUE (parent.contains (bounds)) << bounds.toString();
        EXPECT_EQ (bounds.getRight() <= c.pointer.x, c.left) << bounds.toString();
        EXPECT_EQ (bounds.getBottom() <= c.pointer.y, c.above) << bounds.toString();
        EXPECT_GT (bounds.getWidth(), 40);
    }
}

TEST_F (PopupLook, ComboBoxesDrawByStyle)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 120, 24);
    // The arrow point is 15 from the right edge, one below centre; (40, 12) is in the body and
    // (60, 0) on the top outline.
    const juce::Point<int> middle (40, 12), arrow (120 - 15, 12 + 1);

    auto plain = paint (box);
    EXPECT_EQ (plain.getPixelAt (middle.x, middle.y).getAlpha(), 0) << "transparent until hovered";
    EXPECT_GT (plain.getPixelAt (arrow.x, arrow.y).getAlpha(), 100);
    EXPECT_GT (plain.getPixelAt (60, 0).getAlpha(), 0) << "outlined";

    // Inspector style draws only the arrow: no outline and nothing in the left 90 pixels.
    box.getProperties().set ("Style", "Inspector");
    auto inspector = paint (box);
    EXPECT_EQ (inspector.getPixelAt (60, 0).getAlpha(), 0) << "no outline";
    EXPECT_EQ (maxAlpha (inspector, { 0, 0, 90, 24 }), 0) << "only the arrow";
    EXPECT_GT (inspector.getPixelAt (arrow.x, arrow.y).getAlpha(), 100);

    box.getProperties().set ("Style", "PresetSelector");
    // PresetSelector fills the body with the box's background colour.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::red);
    EXPECT_EQ (paint (box).getPixelAt (middle.x, middle.y), juce::Colours::red);
    auto label = std::unique_ptr<juce::Label> (look->createComboBoxTextBox (box));
    bool self = true, children = true;
    // The text box the look makes ignores clicks for itself and its children.
    label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks reach the box";
}

TEST_F (PopupLook, AHoveredComboBoxTakesTheHoverColour)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setSize (200, 60);
    juce::ComboBox box;
    box.setBounds (10, 10, 120, 24);
    window.addAndMakeVisible (box);
    DesktopHarness desktop (window);

    ASSERT_TRUE (desktop.hover (box, { 110, 12 })); // beside the text label, which covers the rest
    // Hovered, the body fills with toolbar hover; once the pointer leaves it is transparent again.
    EXPECT_EQ (paint (box).getPixelAt (40, 12), key (cmn::ColourKeys::toolbarHover));
    desktop.leave();
    EXPECT_EQ (paint (box).getPixelAt (40, 12).getAlpha(), 0);
}

namespace
{
// The box sits inside a panel rather than directly in the editor, so the editor has to be found as
// an ancestor; the box is 150 wide with item 2 selected.
struct EditorWithCombo : juce::AudioProcessorEditor
{
    explicit EditorWithCombo (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        panel.addAndMakeVisible (box);
        addAndMakeVisible (panel);
        box.addItemList ({ "One", "Two", "Three" }, 1);
        box.setSelectedId (2);
        setSize (400, 300);
        panel.setBounds (20, 20, 200, 100);
        box.setBounds (10, 10, 150, 40);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    juce::Component panel;
    juce::ComboBox box;
};
} // namespace

TEST_F (PopupLook, AComboBoxMenuOpensInsideThePluginEditor)
{
    kvb::DummyProcessor processor;
    EditorWithCombo editor (processor);

    juce::Label label;
    const auto options = look->getOptionsForComboBoxPopupMenu (editor.box, label);
    // The options take the editor as parent, a 22 standard item height, the box as target, its 150
    // width as minimum and its selected ID.
    EXPECT_EQ (options.getParentComponent(), &editor);
    EXPECT_EQ (options.getStandardItemHeight(), 22) << "whatever the label height";
    EXPECT_EQ (options.getTargetComponent(), &editor.box);
    EXPECT_EQ (options.getMinimumWidth(), 150);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);

    juce::ComboBox loose;
    // A box with no editor above it gets no parent component.
    EXPECT_EQ (look->getOptionsForComboBoxPopupMenu (loose, label).getParentComponent(), nullptr);

    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    DesktopHarness desktop (editor);
    const int childrenBefore = editor.getNumChildComponents();
    editor.box.showPopup();
    // The menu appears as the editor's newest child; the wait allows up to 2000 ms.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.getNumChildComponents() > childrenBefore; }, 2000));
    auto* menu = editor.getChildComponent (editor.getNumChildComponents() - 1);
    EXPECT_FALSE (menu->isOnDesktop());
    EXPECT_FALSE (menu->isOpaque()) << "its shadow margin shows the editor";
    EXPECT_TRUE (editor.box.isPopupActive());
    EXPECT_EQ (paint (editor.box).getPixelAt (40, 20), key (cmn::ColourKeys::toolbarHover)) << "lit while open";

    // The menu body sits 12 in from its bounds; the margin holds the shadow over the editor.
    const auto image = editor.createComponentSnapshot (menu->getBounds().expanded (4));
    // The snapshot reaches 4 past each side, so y 6 is 2 pixels inside the menu's bounds, in the
    // shadow margin above the body.
    EXPECT_NE (image.getPixelAt (menu->getWidth() / 2, 6), juce::Colours::white);
    // Closing goes through the message loop, so the test waits for the child count to fall back
    // before the editor goes out of scope.
    editor.box.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesUntil ([&] { return editor.getNumChildComponents() == childrenBefore; }, 2000);
}

TEST_F (PopupLook, FloatingSurfacesDrawTheirBodyOverAShadow)
{
    const auto menu = draw (200, 120, [this] (juce::Graphics& g)
                            { look->drawPopupMenuBackgroundWithOptions (g, 200, 120, juce::PopupMenu::Options()); });
    // (100, 60) is body; (100, 118), 2 pixels above the bottom, is in the margin and holds shadow
    // with alpha above 0 and red 0.
    EXPECT_EQ (menu.getPixelAt (100, 60), key (cmn::ColourKeys::popupMenuBackground));
    const auto margin = menu.getPixelAt (100, 118);
    EXPECT_GT (margin.getAlpha(), 0) << "shadow below the body";
    EXPECT_EQ (margin.getRed(), 0);

    const auto tip = draw (160, 40, [this] (juce::Graphics& g) { look->drawTooltip (g, "(Ctrl+Z) Undo", 160, 40); });
    // The tooltip has the same body colour at (150, 20), shadow on its bottom rows and text ink in
    // the area starting at (15, 6).
    EXPECT_EQ (tip.getPixelAt (150, 20), key (cmn::ColourKeys::popupMenuBackground));
    EXPECT_GT (tip.getPixelAt (150, 38).getAlpha(), 0);
    EXPECT_GT (maxAlpha (tip, { 15, 6, 60, 28 }), 0) << "the text";
}
