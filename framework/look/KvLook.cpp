/*
 * Gives the framework's widgets and JUCE's stock components one themed appearance, by overriding
 * JUCE's look-and-feel drawing hooks and spreading theme colours over JUCE's colour ids. One
 * shared look is reached through a function-local holder: getInstance creates it on demand and
 * getCurrent only finds one that already exists. applyTheme turns a theme tree into a colour map
 * for applyColourMap, and setDefaultFont picks the sans-serif typeface of whichever KvLook is
 * installed as the default. Menus, tooltips, bubbles and call-out boxes draw their own shadows
 * through StackShadow, each under its own hashed id. Fonts come from the shared Fonts instance
 * held for the look's lifetime.
 */
#include "framework/look/KvLook.h"

#include "framework/look/AppDocumentWindowButton.h"
#include "framework/core/Fnv1a.h"
#include "framework/resources/Fonts.h"
#include "framework/resources/SettingsFile.h"
#include "framework/look/StackShadow.h"
#include "plugin_base/ui/FocusCaret.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace cmn
{
namespace
{
namespace Keys = ColourKeys;

// Each floating surface gets its own id, hashed at compile time from a fixed string, so
// StackShadow receives a different key for menus, call-outs, bubbles and tooltips.
constexpr int popupMenuShadowId = fnv1aId ("popup_menu_background");
constexpr int callOutShadowId = fnv1aId ("callout_box_background");
constexpr int bubbleShadowId = fnv1aId ("bubble");
constexpr int tooltipShadowId = fnv1aId ("tooltip_wnd");

// The int is cast straight to a byte, so callers keep alpha within 0..255; the values used here
// are 153, 112 and 76.
juce::Colour shadowBlack (int alpha)
{
    return juce::Colours::black.withAlpha ((juce::uint8) alpha);
}

/** Alpha times factor, rounded and clamped to a byte. */
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // For example, alpha 200 with factor 0.5 gives 100, and with factor 1.5 gives 300, which is
    // clamped to 255.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

/** Each of red, green and blue moved towards white: c' = 255 - (255 - c) * keep. */
juce::Colour towardsWhite (juce::Colour c, float keep)
{
    // The result is truncated, not rounded. For example, v = 100 with keep 0.8 gives 255 - 155 *
    // 0.8 = 131. Alpha is kept unchanged.
    auto channel = [keep] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * keep); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::String styleOf (const juce::Component& c)
{
    // A component without the style property yields an empty string, which matches none of the
    // style names compared in this file.
    return c.getProperties()[KvLook::styleProperty].toString();
}

bool isSelectorStyle (const juce::String& style)
{
    // Both selector styles share one treatment: their combo box fills with its own background
    // colour, and its text label lets clicks through to the box.
    return style == "InputSelector" || style == "PresetSelector";
}

bool hasProperty (const juce::Component& c, const char* name)
{
    // Only the presence of the property counts; its value is never read.
    return c.getProperties().contains (name);
}

WeakSingletonHolder<KvLook>& sharedLookHolder()
{
    // A function-local static, built on first use, so getInstance and getCurrent always consult
    // the same holder.
    static WeakSingletonHolder<KvLook> holder;
    return holder;
}
} // namespace

//==============================================================================
KvLook::KvLook()
    : fonts (Fonts::getSharedInstance())
{
}

KvLook::~KvLook() = default;

// The holder is a parameter, so a caller can keep its own set of looks; getInstance passes the
// file-wide holder.
std::shared_ptr<KvLook> KvLook::getSharedInstance (WeakSingletonHolder<KvLook>& holder)
{
    return holder.getOrCreate();
}

std::shared_ptr<KvLook> KvLook::getInstance()
{
    return getSharedInstance (sharedLookHolder());
}

KvLook* KvLook::getCurrent()
{
    // The reference taken here is dropped on return; the look stays alive only because another
    // owner holds it, and when there is none the answer is null rather than a dead look.
    return sharedLookHolder().getExisting().get();
}

// Every theme key is first set as a colour id of its own, and then the same colours are copied
// onto JUCE's built-in ids, so stock widgets follow the theme without knowing the theme keys.
void KvLook::applyColourMap (const std::unordered_map<ColourKey, juce::Colour>& themeColours)
{
    for (const auto& [key, colour] : themeColours)
        setColour (key, colour);

    // A key missing from the map yields juce::Colour(), which is transparent black. The JUCE ids
    // mapped to that key then turn transparent rather than keeping their earlier colour.
    auto key = [&themeColours] (ColourKey k)
    {
        const auto found = themeColours.find (k);
        return found != themeColours.end() ? found->second : juce::Colour();
    };
    auto setAll = [this] (juce::Colour colour, std::initializer_list<int> ids)
    {
        for (const int id : ids)
            setColour (id, colour);
    };

    // Each setAll call below spreads one theme colour over the ids of several unrelated JUCE
    // widgets; an id named in two calls takes the colour from the later one.
    setAll (key (Keys::panelBackgroundActive),
            { juce::PopupMenu::highlightedBackgroundColourId, juce::DirectoryContentsDisplayComponent::highlightColourId });
    setAll (key (Keys::toolbarText), { juce::TextButton::textColourOnId });
    setAll (key (Keys::levelMeterThumb), { juce::Slider::thumbColourId });
    setAll (key (Keys::levelMeterTrack), { juce::Slider::trackColourId });
    setAll (key (Keys::scrollbarThumb), { juce::ScrollBar::thumbColourId });
    // The focused outline of a text editor shares the caret colour, so the field being typed into
    // is framed in the caret's colour.
    setAll (key (Keys::textEditorCaret), { juce::CaretComponent::caretColourId, juce::TextEditor::focusedOutlineColourId });
    setAll (key (Keys::toolbarBackground),
            { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::ComboBox::backgroundColourId,
              juce::ListBox::backgroundColourId });

    const auto panelBackground = key (Keys::panelBackground);
    // The colour also goes into the colour scheme's widget background, because drawing code in
    // LookAndFeel_V4 that reads the scheme instead of a colour id would otherwise keep the old
    // colour.
    getCurrentColourScheme().setUIColour (ColourScheme::widgetBackground, panelBackground);
    setAll (panelBackground,
            { juce::TooltipWindow::backgroundColourId, juce::FileBrowserComponent::currentPathBoxBackgroundColourId,
              juce::FileBrowserComponent::filenameBoxBackgroundColourId });
    // Popup menus use the panel colour at alpha 252 of 255, almost opaque.
    setColour (juce::PopupMenu::backgroundColourId, panelBackground.withAlpha ((juce::uint8) 252));

    setAll (key (Keys::canvasBackground),
            { juce::ResizableWindow::backgroundColourId, juce::ScrollBar::backgroundColourId,
              juce::Slider::backgroundColourId, juce::TextEditor::backgroundColourId });
    setAll (key (Keys::panelText),
            { juce::TooltipWindow::textColourId, juce::TextButton::textColourOffId, juce::ComboBox::textColourId,
              juce::ListBox::textColourId, juce::Label::textColourId, juce::Label::textWhenEditingColourId,
              juce::TextEditor::textColourId, juce::PropertyComponent::labelTextColourId,
              juce::PopupMenu::textColourId, juce::KeyMappingEditorComponent::textColourId,
              juce::DirectoryContentsDisplayComponent::textColourId, juce::Slider::textBoxTextColourId,
              juce::FileBrowserComponent::currentPathBoxTextColourId,
              juce::FileBrowserComponent::currentPathBoxArrowColourId,
              juce::FileBrowserComponent::filenameBoxTextColourId, juce::FileChooserDialogBox::titleTextColourId,
              juce::AlertWindow::textColourId, juce::DirectoryContentsDisplayComponent::highlightedTextColourId });
    setAll (key (Keys::popupMenuOutline),
            { juce::TooltipWindow::outlineColourId, juce::ComboBox::outlineColourId, juce::TextEditor::outlineColourId,
              juce::ListBox::outlineColourId });
    // A transparent colour here means the slider's text box shows no outline and tree views paint
    // no background of their own.
    setAll (juce::Colours::transparentBlack, { juce::Slider::textBoxOutlineColourId, juce::TreeView::backgroundColourId });
}

// Combo box menus are given the enclosing plugin editor as parent, so they open inside it; outside
// an editor the result is null and no parent is set.
juce::Component* KvLook::findMenuParent (juce::Component& component)
{
    return component.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

//==============================================================================
// Scroll bars, buttons, text editors, tree views

void KvLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    // Example: a vertical bar at width 10, thumb start 40 and size 30 gives (x, 40, 10, 30).
    // Reduced by 1 it is 8 wide, and the radius (10 - 2) / 2 = 4 makes both ends fully round.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    // Hover lightens the thumb by keeping 80% of each channel's distance from white.
    if (isMouseOver)
        colour = towardsWhite (colour, 0.8f);

    const float thickness = (float) (isScrollbarVertical ? width : height);
    g.setColour (colour);
    g.fillRoundedRectangle (thumb.reduced (1).toFloat(), (thickness - 2.0f) * 0.5f);
}

// The tick is three points scaled by h. It is stroked h/15 wide into an outline, so callers fill
// the result rather than stroke it. The menu code passes h = 1 and scales the shape to fit its
// area.
juce::Path KvLook::getTickShape (float h)
{
    juce::Path tick;
    tick.startNewSubPath (0.4f * h, 0.6f * h);
    tick.lineTo (0.475f * h, 0.7f * h);
    tick.lineTo (0.65f * h, 0.475f * h);

    juce::Path shape;
    juce::PathStrokeType (h / 15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (shape, tick, {}, 5.0f);
    return shape;
}

juce::Font KvLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // For example, a 34-pixel button gets a 20-pixel font.
    return fonts->getDefaultFont().withHeight ((float) buttonHeight / 1.7f);
}

juce::Font KvLook::getButtonTextFont (juce::TextButton& button)
{
    // Buttons carrying the bold property get a semibold font at 0.65 of their height, for example
    // 22.1 at 34 pixels against the regular 20.
    if (hasProperty (button, boldTextProperty))
        return fonts->getSemiBoldFont().withHeight (0.65f * (float) button.getHeight());
    return getTextButtonFont (button, button.getHeight());
}

void KvLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getButtonTextFont (button);
    g.setFont (font);

    // Dimming for disabled buttons comes before the hover check, so a hovered button that cannot
    // toggle gets the full on-colour in place of the dimmed one.
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                               : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    if (! button.isToggleable() && button.isMouseOver (false))
        colour = button.findColour (juce::TextButton::textColourOnId);
    g.setColour (colour);

    const int width = button.getWidth();
    const int height = button.getHeight();
    // Trace for a 100 by 30 button with a 17.6 font: yIndent = min(4, 9) = 4, cornerSize = 15,
    // fontHeight = 11, each side indent = min(11, 2 + 7) = 9, textWidth = 82. A side connected to
    // a neighbour takes 2 + 3 = 5 instead.
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) height));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (0.6f * font.getHeight());
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // A button too narrow for both indents draws no text at all.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                          juce::Justification::centred, 1);
}

void KvLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Fill and outline share one rounded rectangle, inset 2 pixels at the sides and 3 at the top
    // and bottom, with radius 5.
    if (hasProperty (editor, noBackgroundProperty))
        return;
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (2.0f, 3.0f, (float) width - 4.0f, (float) height - 6.0f, 5.0f);
}

void KvLook::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (hasProperty (editor, noOutlineProperty) || ! editor.isEnabled())
        return;

    // Focus is checked including children. A read-only editor keeps the plain outline even while
    // it holds the focus.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (2.0f, 3.0f, (float) width - 4.0f, (float) height - 6.0f, 5.0f, 2.0f);
}

// The colour argument is ignored. The unit chevron runs (0,0) to (0.5,0.5) to (1,0), a downward V,
// when open, and ends at (0,1), pointing right, when closed. It is scaled into a square half the
// smaller side of the area, centred on it.
void KvLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                       bool isOpen, bool isMouseOver)
{
    juce::Path chevron;
    chevron.startNewSubPath (0.0f, 0.0f);
    chevron.lineTo (0.5f, 0.5f);
    chevron.lineTo (isOpen ? 1.0f : 0.0f, isOpen ? 0.0f : 1.0f);

    const float side = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    chevron.applyTransform (chevron.getTransformToScaleToFit (
        juce::Rectangle<float> (side, side).withCentre (area.getCentre()), true));

    // Hover draws the chevron at 70% opacity, dimmer than at rest.
    g.setColour (findColour (Keys::panelText).withAlpha (isMouseOver ? 0.7f : 1.0f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

int KvLook::getTreeViewIndentSize (juce::TreeView&)
{
    return treeViewIndentSize;
}

//==============================================================================
// Floating surfaces

void KvLook::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body)
{
    // The one-pixel tip is joined to the body so the arrow's target lies within the bubble's
    // allowed area; an empty body leaves only the tip. Arrow base example: a 200 by 40 body gives
    // min(15, 40, 8) = 8.
    const juce::Rectangle<float> tipPixel (tip.x, tip.y, 1.0f, 1.0f);
    const auto maximumArea = body.isEmpty() ? tipPixel : body.getUnion (tipPixel);
    const float arrowBase = juce::jmin (15.0f, 0.2f * body.getWidth(), 0.2f * body.getHeight());

    juce::Path bubble;
    bubble.addBubble (body.reduced (0.5f), maximumArea, tip, 5.0f, arrowBase);

    const auto background = findColour (Keys::popupMenuBackground);
    // The shadow is drawn before the fill, so the fill covers the part of the shadow under the
    // body.
    StackShadow::drawShadow (bubbleShadowId, g, bubble, shadowBlack (112), 8, {}, background.isOpaque());
    g.setColour (background);
    g.fillPath (bubble);
    g.setColour (findColour (Keys::popupMenuOutline));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}

void KvLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (Keys::popupMenuOutline));
    g.drawRoundedRectangle (bounds.toFloat(), 8.0f, 1.0f);

    // The fill is clipped to the area one pixel inside the outline, so the outline ring drawn
    // first stays visible around it.
    const auto inner = bounds.reduced (1);
    g.reduceClipRegion (inner);
    g.setColour (alert.findColour (Keys::dialogBackground));
    g.fillRoundedRectangle (inner.toFloat(), 8.0f);

    // Example: inner height 180 gives min(200, 130) = 130. With extra components or more than two
    // buttons and a 40-pixel text area, the size is limited to 90. The icon starts at minus a
    // tenth of its size, so it pokes past the top-left corner and is clipped there.
    int iconSize = juce::jmin (inner.getHeight() + 20, 130);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);
    const juce::Rectangle<int> iconRect (-iconSize / 10, -iconSize / 10, iconSize, iconSize);

    int iconSpace = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        juce::Colour colour;
        juce::String character;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle ((float) iconRect.getCentreX(), (float) iconRect.getY(), (float) iconRect.getRight(),
                              (float) iconRect.getBottom(), (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
            character = "!";
        }
        else
        {
            icon.addEllipse (iconRect.toFloat());
            colour = juce::Colour (0x6600b0b9);
            character = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.9f * (float) iconSize), juce::Font::bold),
                              character, (float) iconRect.getX(), (float) iconRect.getY(),
                              (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                              juce::Justification::centred, 1);
        // The character's glyph outline is added to the icon shape. With even-odd filling it
        // becomes a hole cut through the triangle or disc.
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        // An icon shifts the text 80 pixels right; without one the text starts at x = 1.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 pixels down, and its height leaves room for the button row plus 20
    // pixels.
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpace, 30, bounds.getWidth() - 2,
                                              bounds.getHeight() - 2 - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void KvLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                 const juce::PopupMenu::Options&)
{
    juce::Path shadow;
    // The shadow shape is inset 10 pixels and clamped at zero, so a menu 15 pixels wide gets a
    // zero-width shadow shape instead of a negative one.
    shadow.addRoundedRectangle (10.0f, 10.0f, (float) juce::jmax (0, width - 20), (float) juce::jmax (0, height - 20),
                                5.0f);
    // The body holds the shadow's shape.
    const auto background = findColour (Keys::popupMenuBackground);
    StackShadow::drawShadow (popupMenuShadowId, g, shadow, shadowBlack (153), 11, { 0, 1 }, background.isOpaque());

    const juce::Rectangle<float> body (5.0f, 6.0f, (float) width - 10.0f, (float) height - 12.0f);
    g.setColour (background);
    g.fillRoundedRectangle (body, 8.0f);
    g.setColour (findColour (Keys::popupMenuOutline));
    g.drawRoundedRectangle (body, 8.0f, 1.0f);
}

// Splits the text on "+" and packs the caps from the last token leftwards, starting at `right`. A
// slot is the token's width rounded up plus 8, at least 15, at most the whole span. Its cap sits 3
// pixels inside the slot's right edge, is 2 pixels narrower than the slot and inset 5 pixels top
// and bottom. Example: if "S" measures 6 pixels and right is 200, the slot is 15 and the cap spans
// x 182 to 195. The slots' total is not limited, so many tokens can reach left of `left`.
std::vector<KvLook::ShortcutCap> KvLook::layoutShortcutCaps (const juce::String& shortcutKeyText, int left,
                                                             int right, int y, int height) const
{
    const auto tokens = juce::StringArray::fromTokens (shortcutKeyText, "+", "");
    const auto font = fonts->getSemiBoldFont().withHeight (10.5f);
    std::vector<ShortcutCap> caps ((size_t) tokens.size());
    for (int i = tokens.size(); --i >= 0;)
    {
        const auto token = tokens[i].trim();
        int slot = (int) std::ceil (font.getStringWidthFloat (token)) + 8;
        slot = juce::jmin (juce::jmax (slot, 15), juce::jmax (0, right - left));
        caps[(size_t) i] = { token, slot,
                             { right - slot - 3, y + 5, juce::jmax (0, slot - 2), juce::jmax (0, height - 10) } };
        right -= slot;
    }
    return caps;
}

void KvLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour*)
{
    // Height is clamped at zero so the layout below never works with a negative height.
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    const int h = juce::jmax (0, area.getHeight());

    // A separator is a one-pixel line at mid-height, inset 15 pixels on each side.
    if (isSeparator)
    {
        g.setColour (findColour (Keys::toolbarBackground).contrasting (0.1f));
        g.fillRect (x + 15, y + (h - 1) / 2, juce::jmax (0, w - 30), 1);
        return;
    }

    auto textColour = findColour (juce::PopupMenu::textColourId);
    if (! isActive)
        textColour = scaledAlpha (textColour, 0.5f);

    // Item content is inset 7 pixels each side, and the highlight pill a further 4 pixels within
    // that.
    juce::Rectangle<int> r (x + 7, y, juce::jmax (0, w - 14), h);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (Keys::popupMenuBackgroundActive));
        g.fillRoundedRectangle (juce::Rectangle<int> (r.getX() + 4, y, juce::jmax (0, r.getWidth() - 8), h).toFloat(),
                                5.0f);
    }

    g.setColour (textColour);
    // The side margin is a twentieth of the width, at most 5: a width of 200 gives 5, a width of
    // 60 gives 3.
    r.reduce (juce::jmin (w / 20, 5), 0);

    auto font = getPopupMenuFont();
    // The font may not exceed the item height divided by 1.3: a 26-pixel item caps it at 20.
    const float maxFontHeight = (float) h / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // One column as wide as the capped font height holds an icon or a tick. An icon is followed by
    // a gap of half that height, a tick by none, and a plain item is indented 8 pixels instead.
    const int iconWidth = juce::jmin (r.getWidth(), juce::roundToInt (maxFontHeight));
    if (icon != nullptr)
    {
        icon->drawWithin (g, r.withWidth (iconWidth).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (iconWidth);
        r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (maxFontHeight * 0.5f)));
    }
    else if (isTicked)
    {
        const auto tickArea = r.withWidth (iconWidth).toFloat().reduced ((float) iconWidth / 5.0f, 0.0f);
        auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
        r.removeFromLeft (iconWidth);
    }
    else
    {
        r.removeFromLeft (juce::jmin (r.getWidth(), 8));
    }

    if (hasSubMenu)
    {
        // The arrow size comes from the uncapped menu font's ascent, not the capped font set
        // above.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), (int) arrowH + 3));
        const float ax = (float) strip.getX();
        const float cy = (float) (y + h / 2);
        juce::Path arrow;
        arrow.startNewSubPath (ax, cy - arrowH * 0.5f);
        arrow.lineTo (ax + arrowH * 0.5f, cy);
        arrow.lineTo (ax, cy + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Keeps a 3-pixel gap between the text and the right edge or the arrow.
    r.removeFromRight (juce::jmin (r.getWidth(), 3));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 1.0f);

    // Caps are laid out from the right edge of the area left over after the text, and drawn over
    // it. They are filled in the text colour and lettered in the background colour, so they read
    // inverted.
    if (shortcutKeyText.isEmpty())
        return;
    const auto capFill = findColour (Keys::popupMenuText).withAlpha (isActive ? 0.9f : 0.35f);
    const auto capText = findColour (Keys::popupMenuBackground);
    g.setFont (fonts->getSemiBoldFont().withHeight (10.5f));
    for (const auto& cap : layoutShortcutCaps (shortcutKeyText, r.getX(), r.getRight(), y, h))
    {
        g.setColour (capFill);
        g.fillRoundedRectangle (cap.area.toFloat(), 3.0f);
        g.setColour (capText);
        g.drawText (cap.token, cap.area, juce::Justification::centred, true);
    }
}

void KvLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight)
{
    // Separators are 50 wide and a tenth of the standard height tall, for example 2 for a standard
    // height of 24, or 10 when no standard height is given.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Example with no standard height and a 15-point font: height = round(19.5) = 20, and a
    // 100-pixel text gives width 120, one item height added for the tick or arrow column.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
    // Two blanks mark a text whose width was padded by hand; it gets back that padding.
    if (text.contains ("  "))
        idealWidth -= 46;
}

int KvLook::getMenuWindowFlags()
{
    // Only the temporary-window flag is returned, with no native drop-shadow flag; the menu paints
    // its own shadow in drawPopupMenuBackgroundWithOptions.
    return juce::ComponentPeer::windowIsTemporary;
}

int KvLook::getPopupMenuBorderSize()
{
    return popupMenuBorderSize;
}

// A menu hosted as a child component, as given by findMenuParent, is made non-opaque so the
// rounded corners and shadow show what lies behind it.
void KvLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    if (menuWindow.getParentComponent() != nullptr)
        menuWindow.setOpaque (false);
}

void KvLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The Inspector style skips background and outline and draws only the arrow. Other styles fill
    // with toolbarHover while hovered or open; otherwise juce::Colour() is used, which is
    // transparent.
    const auto style = styleOf (box);
    if (style != "Inspector")
    {
        juce::Colour background;
        if (isSelectorStyle (style))
            background = box.findColour (juce::ComboBox::backgroundColourId);
        else if (box.isMouseOver (false) || box.isPopupActive())
            background = findColour (Keys::toolbarHover);

        g.setColour (background);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1),
                                5.0f, 1.0f);
    }

    // Centres the arrow vertically with integer division: height 30 gives 6 + 9 = 15, and height
    // 17 gives 0 + 9 = 9, because -1 / 2 truncates to 0. The chevron is 8 wide, 4 tall and ends 11
    // pixels from the right edge.
    const float cy = (float) ((height - 18) / 2 + 9);
    const float w = (float) width;
    juce::Path arrow;
    arrow.startNewSubPath (w - 19.0f, cy - 2.0f);
    arrow.lineTo (w - 15.0f, cy + 2.0f);
    arrow.lineTo (w - 11.0f, cy - 2.0f);
    g.setColour (box.findColour (Keys::panelText).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));
}

juce::Font KvLook::getComboBoxFont (juce::ComboBox& box)
{
    // 0.85 of the box height, held between 13.5 and 15: a 20-pixel box gives 15, and a 14-pixel
    // box gives 13.5.
    return fonts->getRegularFont().withHeight (juce::jlimit (13.5f, 15.0f, 0.85f * (float) box.getHeight()));
}

juce::Label* KvLook::createComboBoxTextBox (juce::ComboBox& box)
{
    // The ComboBox takes ownership of the returned label. Selector-style boxes make it ignore
    // clicks, so clicks reach the box and open its menu.
    auto* label = new juce::Label();
    if (isSelectorStyle (styleOf (box)))
        label->setInterceptsMouseClicks (false, false);
    return label;
}

juce::PopupMenu::Options KvLook::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // The selected item is scrolled into view and highlighted. The menu is at least as wide as the
    // box, has a single column and uses a fixed item height.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&box)
                       .withItemThatMustBeVisible (box.getSelectedId())
                       .withInitiallySelectedItem (box.getSelectedId())
                       .withMinimumWidth (box.getWidth())
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (comboBoxMenuItemHeight);
    if (auto* parent = findMenuParent (box))
        options = options.withParentComponent (parent);
    return options;
}

juce::AttributedString KvLook::createTooltipText (const juce::String& tipText) const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    const auto colour = findColour (Keys::popupMenuText);
    const auto keyFont = fonts->getSemiBoldFont().withHeight (14.0f);
    const juce::Font plainFont (14.0f);

    for (const auto& line : juce::StringArray::fromLines (tipText))
    {
        // A line counts as keyed only when a ")" follows its first "(". Any other line is appended
        // whole in the plain font, and empty lines are skipped.
        const int open = line.indexOfChar ('(');
        const int close = open >= 0 ? line.indexOfChar (open + 1, ')') : -1;
        if (close < 0)
        {
            if (line.isNotEmpty())
                text.append (line, plainFont, colour);
            continue;
        }
        // "(key:) description": the text before "(" is dropped.
        text.append (line.substring (open + 1, close).removeCharacters (":"), keyFont, colour);
        const auto description = line.substring (close + 1).removeCharacters ("\n");
        if (description.isNotEmpty())
            text.append (description, plainFont, colour);
    }
    return text;
}

juce::Rectangle<int> KvLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea)
{
    juce::TextLayout layout;
    // The layout gets a maximum width of 1000, so only explicit text decides the width below that.
    layout.createLayout (createTooltipText (tipText), 1000.0f);

    // The box is the text size plus 17 by 10. It opens on the side of the pointer away from the
    // parent area's centre. Example: centre 500, pointer x 700 and w 100 give x = 588; pointer x
    // 300 gives x = 324.
    const int w = (int) layout.getWidth() + 17;
    const int h = (int) (layout.getHeight() + 10.0f);
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    // The margin of 6 holds the shadow.
    return juce::Rectangle<int> (x - 6, y - 6, juce::jmax (0, w + 12), juce::jmax (0, h + 12))
        .constrainedWithin (parentArea);
}

void KvLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The inner box lies inside a 6-pixel margin on each side: a width of 130 gives W = 118.
    const int W = juce::jmax (0, width - 12);
    const int H = juce::jmax (0, height - 12);

    juce::Path shadow;
    shadow.addRoundedRectangle (8.0f, 8.0f, (float) juce::jmax (0, W - 4), (float) juce::jmax (0, H - 4), 5.0f);
    // The body holds the shadow's shape.
    const auto background = findColour (Keys::popupMenuBackground);
    StackShadow::drawShadow (tooltipShadowId, g, shadow, shadowBlack (112), 8, {}, background.isOpaque());

    g.setColour (background);
    g.fillRoundedRectangle (6.0f, 6.0f, (float) W, (float) H, 5.0f);
    g.setColour (findColour (Keys::popupMenuOutline));
    g.drawRoundedRectangle (6.5f, 6.5f, (float) juce::jmax (0, W - 1), (float) juce::jmax (0, H - 1), 5.0f, 1.0f);

    juce::TextLayout layout;
    layout.createLayout (createTooltipText (text), 1000.0f);
    // When the height is not clamped, x works out to (W - width + 30) / 2 + 6 = 15 and y to 6, so
    // the text has 15-pixel side margins matching the width of width - 30.
    layout.draw (g, juce::Rectangle<int> ((W - (width - 30)) / 2 + 6, (H - (height - 12)) / 2 + 6, width - 30,
                                          height - 12)
                        .toFloat());
}

void KvLook::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                       juce::Image& cachedImage)
{
    // The shadow is rendered into an image the size of the box only when the image passed in is
    // null; later paints reuse it until the caller clears it.
    if (cachedImage.isNull())
    {
        cachedImage = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics ig (cachedImage);
        StackShadow::drawShadow (callOutShadowId, ig, path, shadowBlack (76), 8, { 0, 1 });
    }

    // An opaque colour is set first because image drawing takes its opacity from the current fill,
    // so the cached shadow is drawn at full strength.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (findColour (Keys::popupMenuBackground));
    g.fillPath (path);
    g.setColour (findColour (Keys::popupMenuOutline));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int KvLook::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return callOutBoxBorderSize;
}

//==============================================================================
// Labels, sliders, windows, panels

juce::CaretComponent* KvLook::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caret shown in text fields is a FocusCaret made for the component that owns the keyboard
    // focus.
    return new kvb::FocusCaret (keyFocusOwner);
}

void KvLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto font = label.getFont();
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (font);
        // The number of text lines is how many font heights fit in the area, at least one: a
        // 40-pixel area with a 15-pixel font allows 2.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        // Outside editing, a disabled label's outline is drawn at half alpha; while editing, an
        // enabled label's outline is drawn at full strength.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void KvLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider)
{
    // Only sliders styled SliderObject are drawn here; every other slider falls back to
    // LookAndFeel_V4.
    if (styleOf (slider) != "SliderObject")
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    g.setColour (findColour (juce::Slider::backgroundColourId));
    // The fill covers the whole slider inset by one pixel, not the x, y, width and height passed
    // in.
    g.fillRect (1, 1, juce::jmax (0, slider.getWidth() - 2), juce::jmax (0, slider.getHeight() - 2));

    using S = juce::Slider;
    const bool horizontal = style == S::LinearHorizontal || style == S::LinearBar || style == S::TwoValueHorizontal
                            || style == S::ThreeValueHorizontal;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Rectangle<float> thumb;
    if (horizontal)
    {
        // Maps the position onto a travel 4 pixels shorter, so the 4-pixel thumb stays inside.
        // With x = 0, width 100 and position 100, travel = 96 and the thumb spans 96 to 100. A
        // zero span gives travel 0 instead of dividing by zero.
        const float travel = fw - fx != 0.0f ? (sliderPos - fx) * (fw - 4.0f - fx) / (fw - fx) : 0.0f;
        thumb = { fx + travel, fy, 4.0f, fh };
    }
    else
    {
        const float travel = fh - fy != 0.0f ? (sliderPos - fy) * (fh - 4.0f - fy) / (fh - fy) : 0.0f;
        thumb = { fx, fy + travel, fw, 4.0f };
    }
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (thumb, 1.375f);
}

void KvLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    juce::Path triangle;
    // Fills the lower-right half of the resizer's square, at 60% alpha unless the mouse is over
    // it.
    triangle.addTriangle (0.0f, (float) h, (float) w, (float) h, (float) w, 0.0f);
    g.setColour (findColour (Keys::toolbarBackground).contrasting (0.1f).withAlpha (isMouseOver ? 1.0f : 0.6f));
    g.fillPath (triangle);
}

// Empty, so resizable windows get no frame from the look.
void KvLook::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

void KvLook::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                            juce::ResizableWindow& window)
{
    // The framework's own windows paint their content; only JUCE's file chooser needs a fill.
    if (dynamic_cast<juce::FileChooserDialogBox*> (&window) != nullptr)
    {
        g.setColour (findColour (Keys::canvasBackground));
        g.fillRect (0, 0, w, h);
    }
}

void KvLook::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&)
{
}

juce::Button* KvLook::createDocumentWindowButton (int buttonType)
{
    // A button type of -1 becomes the close button; any other type is passed through unchanged.
    return new AppDocumentWindowButton (buttonType == -1 ? AppDocumentWindowButton::close : buttonType);
}

void KvLook::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                            int titleBarH, juce::Button* minimiseButton,
                                            juce::Button* maximiseButton, juce::Button* closeButton, bool)
{
    // With the native_window setting on, the buttons are not placed here at all.
    if (SettingsFile::getInstance()->getBool ("native_window"))
        return;

    // Buttons run from the right edge leftwards: close, then maximise, then minimise. Each is 1.2
    // times the title bar height, so a 30-pixel bar gives 36. A missing button leaves no gap.
    const int buttonW = (int) ((float) titleBarH * 1.2f);
    int x = titleBarX + titleBarW - buttonW;
    for (auto* button : { closeButton, maximiseButton, minimiseButton })
    {
        if (button == nullptr)
            continue;
        button->setBounds (x, titleBarY, buttonW, titleBarH);
        x -= buttonW;
    }
}

juce::Font KvLook::getTabButtonFont (juce::TabBarButton&, float)
{
    return fonts->getDefaultFont().withHeight (13.5f);
}

void KvLook::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width,
                                             int height)
{
    // Example for a 24-pixel header: button 18, indent 3, text starting at x = 26, font 14.
    const float buttonSize = 0.75f * (float) height;
    const float buttonIndent = ((float) height - buttonSize) * 0.5f;
    drawTreeviewPlusMinusBox (g, { buttonIndent, buttonIndent, buttonSize, buttonSize },
                              findColour (juce::ResizableWindow::backgroundColourId), isOpen, false);

    const int textX = (int) (2.0f * buttonIndent + buttonSize + 2.0f);
    drawTextInRect (g, name, textX, 0, juce::jmax (0, width - textX - 4), height,
                    findColour (juce::PropertyComponent::labelTextColourId), Fonts::styleBold,
                    juce::roundToInt (0.6f * (float) height), juce::Justification::centredLeft);
}

void KvLook::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    // The name is indented min(10, width / 10) and is at most 300 wide or half the component. A
    // 30-pixel row gets a 15.6 font, from 0.65 of min(height, 24).
    const int indent = juce::jmin (10, component.getWidth() / 10);
    const auto colour = component.findColour (juce::PropertyComponent::labelTextColourId)
                            .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f);
    drawTextStyled (g, component.getName(),
                    { indent, 0, juce::jmin (300, component.getWidth() / 2), component.getHeight() - 1 }, colour, 1,
                    1.0f, (float) juce::jmin (height, 24) * 0.65f, juce::Justification::centredLeft);
}

void KvLook::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (findColour (Keys::popupMenuOutline));
    // Draws a one-pixel divider at the right edge of each visible column, inset 2 at top and
    // bottom; zero-width columns get none.
    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto column = header.getColumnPosition (i);
        g.fillRect (column.getRight() - 1, 2, column.getWidth() > 0 ? 1 : 0, juce::jmax (0, header.getHeight() - 4));
    }
}

void KvLook::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                    int, int width, int height, bool, bool, int)
{
    // The sorting arguments are ignored, so headers show only the centred name, inset 4 pixels on
    // each side.
    g.setColour (findColour (Keys::panelText));
    g.setFont (fonts->getSemiBoldFont().withHeight (14.0f));
    g.drawFittedText (columnName, 4, 0, juce::jmax (0, width - 8), juce::jmax (0, height),
                      juce::Justification::centred, 1);
}

void KvLook::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    juce::Path outline;
    outline.addRectangle (1.0f, 1.0f, (float) juce::jmax (0, lasso.getWidth() - 2),
                          (float) juce::jmax (0, lasso.getHeight() - 2));

    // Keep the line 0.75 pixel wide on screen whatever the parent's zoom.
    float scale = 1.0f;
    if (auto* parent = lasso.getParentComponent())
        scale = juce::jmax (1.1920929e-7f, std::sqrt (std::abs (parent->getTransform().getDeterminant())));

    g.setColour (lasso.findColour (juce::LassoComponent<int>::lassoFillColourId));
    g.fillPath (outline);
    g.setColour (lasso.findColour (juce::LassoComponent<int>::lassoOutlineColourId));
    g.strokePath (outline, juce::PathStrokeType (0.75f / scale));
}

//==============================================================================
void applyTheme (KvLook& look, const juce::ValueTree& theme)
{
    // A tree without theme_name changes nothing: no colours are applied and the current theme name
    // stays as it was.
    if (! theme.hasProperty ("theme_name"))
        return;

    std::unordered_map<ColourKey, juce::Colour> colours;
    for (const auto& entry : getThemeColourRegistry())
        colours[entry.key] = juce::Colour ((juce::uint32) theme[juce::Identifier (entry.info.id)].toString().getHexValue32());

    look.applyColourMap (colours);
    // The theme's name is recorded only after its colours have been applied.
    setCurrentThemeName (theme["theme_name"].toString());
}

void setDefaultFont (const juce::String& fontName)
{
    // Only a KvLook installed as the default has the embedded fonts to offer; before the
    // editor installs it (or in a component with a look of its own) there is nothing to do.
    auto* look = dynamic_cast<KvLook*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (look == nullptr)
        return;

    // An empty name or "Inter" selects the embedded regular typeface; any other name asks for that
    // font in its Regular style.
    if (fontName.isNotEmpty() && fontName != "Inter")
        look->setDefaultSansSerifTypeface (juce::Font (fontName, "Regular", 15.0f).getTypefacePtr());
    else
        look->setDefaultSansSerifTypeface (look->getFonts().getRegularTypeface());
}

} // namespace cmn
